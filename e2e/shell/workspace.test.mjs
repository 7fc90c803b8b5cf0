// The signed-in workspace in the real desktop window against the local stack: what the browser
// does with files and calls, the window does too, or says plainly why not. Rooms and messages are
// set up through the Matrix API; the window is worked through its screen.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { APP_ORIGIN, startDesktop } from '../support/desktop.mjs';
import { startStack } from '../support/stack.mjs';

let stack;
let desktop;
const sessions = {};
let txn = 0;

const userId = (name) => `@${name}:velmora.local`;

async function sharedRoom(name) {
  const { room_id: roomId } = await stack.matrix(sessions.alice, 'POST', '/createRoom', {
    name,
    preset: 'private_chat',
    invite: [userId('bob'), userId('carol')],
  });
  for (const member of ['bob', 'carol']) await stack.matrix(sessions[member], 'POST', `/rooms/${encodeURIComponent(roomId)}/join`, {});
  return roomId;
}

async function upload(session, name, type, bytes) {
  const response = await fetch(`${stack.url}/_matrix/media/v3/upload?filename=${encodeURIComponent(name)}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${session.accessToken}`, 'Content-Type': type },
    body: bytes,
  });
  assert.equal(response.status, 200, await response.clone().text());
  return (await response.json()).content_uri;
}

async function sendFile(name, roomId, file, type, bytes, msgtype = 'm.file') {
  const url = await upload(sessions[name], file, type, bytes);
  txn += 1;
  await stack.matrix(sessions[name], 'PUT', `/rooms/${encodeURIComponent(roomId)}/send/m.room.message/desk${txn}`, {
    msgtype,
    body: file,
    filename: file,
    url,
    info: { mimetype: type, size: bytes.length },
  });
}

// Elements by what a person reads: a button by its accessible name, anything by its text.
const BUTTON_NAMED = `return [...document.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent).trim() === arguments[0]) ?? null;`;
const ELEMENT_WITH_TEXT = `return [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.includes(arguments[1])) ?? null;`;

async function signIn(window, username) {
  await window.waitFor(async () => (await window.url()).startsWith(stack.url), { timeout: 30_000, message: 'the login page' });
  await window.waitFor(() => window.execute('return document.activeElement?.id === "username"'), { timeout: 30_000, message: 'the focused login form' });
  await window.type(await window.find('input[name="username"]'), username);
  await window.type(await window.find('input[name="password"]'), stack.password);
  await window.click(await window.find('button[type="submit"]'));
  await window.waitFor(async () => (await window.url()).startsWith(APP_ORIGIN), { timeout: 30_000, message: 'the way back' });
  await window.waitFor(() => window.execute(BUTTON_NAMED, 'Uitloggen'), { timeout: 30_000, message: 'the workspace' });
}

// What the shell handed to the system's handlers; GIO passes local files as paths or file: addresses.
const openedPaths = async () => (await desktop.opened()).map((entry) => (entry.startsWith('file:') ? fileURLToPath(entry) : entry));

async function openRoom(window, name) {
  const item = await window.waitFor(() => window.execute(ELEMENT_WITH_TEXT, '.vm-item-main', name), { timeout: 30_000, message: `room ${name} in the list` });
  await window.click(item);
  await window.find('[role="log"]', { timeout: 20_000 });
  // A room opens with its last event and pages in the rest above it, pushing the rows down; a
  // click before that settles can land on the line that took the row's place.
  await window.find('.vm-timeline-begin', { timeout: 20_000 });
}

before(async () => {
  stack = await startStack();
  for (const name of ['alice', 'bob', 'carol']) sessions[name] = await stack.login(name);
  desktop = await startDesktop({ waitForApp: false });
  try {
    await signIn(desktop, 'alice');
  } catch (error) {
    const address = await desktop.url().catch(() => 'unknown');
    error.message += `\n--- window at ${address} ---\n--- desktop output ---\n${desktop.output()}`;
    throw error;
  }
});

after(async () => {
  await desktop?.kill();
  await stack?.stop();
});

test('a click on a file row saves the file in Downloads under its own name, never over another', async () => {
  // Bytes that are not text, so that any re-encoding on the way would show.
  const bytes = Buffer.from([0x25, 0x50, 0x44, 0x46, 0x2d, 0x00, 0xff, 0x80, 0x0a, ...Buffer.from('verslag')]);
  const roomId = await sharedRoom('Dossier');
  await sendFile('bob', roomId, 'verslag.zip', 'application/zip', bytes);
  await openRoom(desktop, 'Dossier');
  const fileRow = await desktop.waitFor(() => desktop.execute(ELEMENT_WITH_TEXT, '.vm-file-box', 'verslag.zip'), { timeout: 20_000, message: 'the file row' });

  const downloads = join(desktop.home, 'Downloads');
  await desktop.click(fileRow);
  await desktop.waitForOutput(/download saved to \S*verslag\.zip/, { timeout: 20_000 });
  await desktop.click(fileRow);
  await desktop.waitForOutput(/download saved to \S*verslag \(1\)\.zip/, { timeout: 20_000 });

  assert.deepEqual((await readdir(downloads)).sort(), ['verslag (1).zip', 'verslag.zip']);
  for (const name of ['verslag.zip', 'verslag (1).zip']) assert.deepEqual(await readFile(join(downloads, name)), bytes, name);
  // An archive is not opened on its own: its folder is shown, and the user decides.
  await desktop.waitFor(async () => (await desktop.opened()).length === 2, { message: 'the folder to be shown twice' });
  assert.deepEqual(await openedPaths(), [downloads, downloads]);
  assert.ok((await desktop.url()).startsWith(APP_ORIGIN));
});

test('a plain text file opens with the system handler once saved', async () => {
  const roomId = await sharedRoom('Notulen');
  await sendFile('bob', roomId, 'notulen.txt', 'text/plain', Buffer.from('Besluit: akkoord.\n'));
  await openRoom(desktop, 'Notulen');
  const before = (await openedPaths()).length;
  await desktop.click(await desktop.waitFor(() => desktop.execute(ELEMENT_WITH_TEXT, '.vm-file-box', 'notulen.txt'), { timeout: 20_000, message: 'the file row' }));
  const saved = join(desktop.home, 'Downloads', 'notulen.txt');
  await desktop.waitFor(async () => (await desktop.opened()).length > before, { message: 'the file to be opened' });
  assert.deepEqual((await openedPaths()).slice(before), [saved]);
  assert.equal(await readFile(saved, 'utf8'), 'Besluit: akkoord.\n');
});

// The app's own player, its MP4 part loaded on demand: a video message plays after ▶. The local
// stack ignores Range, so the file with its index last plays once it has arrived; the one with its
// index first goes through the fragments (e2e/chat/streaming.test.mjs shows both start early).
test('a video message plays in the window after ▶, with its index first or last', async () => {
  const roomId = await sharedRoom('Beelden');
  const videos = [
    ['opname-faststart.mp4', 'video-faststart.mp4'],
    ['opname-telefoon.mp4', 'video-index-last.mp4'],
  ];
  for (const [name, fixture] of videos) {
    const bytes = await readFile(fileURLToPath(new URL(`../../frontend/matrix/testdata/${fixture}`, import.meta.url)));
    await sendFile('bob', roomId, name, 'video/mp4', bytes, 'm.video');
  }
  await openRoom(desktop, 'Beelden');
  // Played past half a second (nothing seeks here). The clips are 4 s long and may both have ended
  // by the time a slow poll looks, so ended counts as played.
  const progress = () => desktop.execute('return [...document.querySelectorAll("video.vm-media-player")].map((v) => ({ error: v.error?.code ?? null, played: v.currentTime > 0.5 }))');
  // One after the other: a player grows to its video's size once the file's header is read, and a
  // click aimed at the next ▶ while that happens would land on the first player's controls.
  for (const [index, [name]] of videos.entries()) {
    await desktop.click(await desktop.waitFor(() => desktop.execute(BUTTON_NAMED, `▶ ${name}`), { timeout: 20_000, message: `the ▶ of ${name}` }));
    await desktop.waitFor(async () => (await progress()).filter((v) => v.played).length === index + 1, { timeout: 30_000, message: `${name} to play` });
  }
  assert.deepEqual(await progress(), [
    { error: null, played: true },
    { error: null, played: true },
  ]);
});

test('where the web view has no WebRTC, the call button and the incoming call say so, and nothing else changes', async (t) => {
  if (await desktop.execute('return typeof RTCPeerConnection === "function"')) {
    t.skip('this web view carries WebRTC: the call view opens as in the browser');
    return;
  }
  await openRoom(desktop, 'Dossier');
  await desktop.click(await desktop.waitFor(() => desktop.execute(BUTTON_NAMED, 'Videovergadering starten'), { message: 'the call button' }));
  const notice = await desktop.find('.vm-calls-unavailable[role="alertdialog"]');
  assert.match(await desktop.text(notice), /de webweergave van dit systeem ondersteunt geen WebRTC/);
  assert.deepEqual(await desktop.findAll('.vm-call-overlay'), []);
  await desktop.click(await desktop.execute(BUTTON_NAMED, 'Sluiten'));
  await desktop.waitFor(async () => (await desktop.findAll('.vm-calls-unavailable')).length === 0, { message: 'the notice to close' });

  // A call starts in another conversation (alice's own, from another device, is announced like
  // anyone's): the prompt names it and says it cannot be joined here.
  const other = await sharedRoom('Overleg');
  await stack.matrix(sessions.alice, 'PUT', `/rooms/${encodeURIComponent(other)}/state/eu.velmora.call/`, {
    active: true,
    livekit_room: 'overleg',
    server_url: 'ws://127.0.0.1:8008',
    started_at: new Date().toISOString(),
  });
  const prompt = await desktop.find('.vm-incoming-call[role="alertdialog"]', { timeout: 30_000 });
  const text = await desktop.text(prompt);
  assert.match(text, /Videovergadering actief/);
  assert.match(text, /Overleg/);
  assert.match(text, /ondersteunt geen WebRTC/);
  assert.equal(await desktop.execute(BUTTON_NAMED, 'Deelnemen'), null);
  // The call button pressed again while the call rings: both toasts show, one above the other, whole.
  await desktop.click(await desktop.execute(BUTTON_NAMED, 'Videovergadering starten'));
  await desktop.find('.vm-calls-unavailable[role="alertdialog"]');
  const [upper, lower] = await desktop.execute(
    'return [...document.querySelectorAll(".vm-call-toasts > [role=alertdialog]")].map((e) => { const r = e.getBoundingClientRect(); return { top: r.top, bottom: r.bottom, window: innerHeight }; })',
  );
  assert.ok(upper.bottom <= lower.top, `the prompt (${upper.top}–${upper.bottom}) stands above the notice (${lower.top}–${lower.bottom})`);
  assert.ok(upper.top >= 0 && lower.bottom <= lower.window, 'both within the window');
  await desktop.click(await desktop.execute(BUTTON_NAMED, 'Sluiten'));
  await desktop.click(await desktop.execute(BUTTON_NAMED, 'Negeren'));
  // The rest of the workspace is untouched: the conversation is still open and usable.
  assert.ok(await desktop.execute(ELEMENT_WITH_TEXT, '.vm-file-box', 'verslag.zip'));
});
