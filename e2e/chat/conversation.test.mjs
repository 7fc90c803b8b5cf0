// e2e-real
// The conversation view end to end: two users in Debian's Chromium, each in its own browser context,
// against the local stack and the real one. Rooms and history are set up through the Matrix API; everything tested is
// done through the screen, by roles and labels, as a person would.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { browserJourney } from '../support/journey.mjs';
import { waitFor } from '../support/wait.mjs';
import { reloadPage, waitForWorkspace } from '../support/web.mjs';

const sessions = {};
const journey = browserJourney({
  setUp: async () => {
    for (const name of ['alice', 'bob', 'carol']) sessions[name] = await journey.stack.login(name);
  },
});

const userId = (name) => `@${name}:velmora.local`;
let txn = 0;

/**
 * A group of alice, bob and carol, made through the API; each test names its room uniquely, and no name
 * begins with another room's name (the list is searched by text).
 */
async function sharedRoom(name) {
  const { room_id: roomId } = await journey.stack.matrix(sessions.alice, 'POST', '/createRoom', {
    name,
    preset: 'private_chat',
    invite: [userId('bob'), userId('carol')],
  });
  for (const member of ['bob', 'carol']) await journey.stack.matrix(sessions[member], 'POST', `/rooms/${encodeURIComponent(roomId)}/join`, {});
  return roomId;
}

async function sendText(name, roomId, body) {
  txn += 1;
  await journey.stack.matrix(sessions[name], 'PUT', `/rooms/${encodeURIComponent(roomId)}/send/m.room.message/e2e${txn}`, { msgtype: 'm.text', body });
}

const signedIn = (username) => journey.signedIn(username);

async function openRoom(page, name) {
  await page.locator('.vm-item-main', { hasText: name }).click({ timeout: 20_000 });
  await page.getByRole('log').waitFor();
}

const row = (page, text) => page.getByRole('log').locator('.vm-msg', { hasText: text });
const composerField = (page) => page.getByRole('textbox', { name: /Typ een (bericht|antwoord)|Bewerk bericht/ });

async function send(page, text) {
  await composerField(page).fill(text);
  await composerField(page).press('Enter');
}

async function act(page, text, action) {
  // The first row with the text is the message itself; a reply quoting it comes later.
  const message = row(page, text).first();
  await message.hover();
  await message.getByRole('button', { name: action }).click();
}

test('send, reply, edit, react and delete across two users', async () => {
  await sharedRoom('Afstemming');
  const alice = await signedIn('alice');
  const bob = await signedIn('bob');
  try {
    await openRoom(alice.page, 'Afstemming');
    await openRoom(bob.page, 'Afstemming');

    await send(alice.page, 'Zullen we om tien uur beginnen?');
    await row(bob.page, 'Zullen we om tien uur beginnen?').waitFor({ timeout: 15_000 });
    // An own row, drawn on the right, still reads name then time.
    const ownHeader = row(alice.page, 'Zullen we om tien uur beginnen?').locator('.vm-msg-header');
    await ownHeader.waitFor({ timeout: 15_000 });
    const [name, time] = [await ownHeader.locator('.vm-msg-name').boundingBox(), await ownHeader.locator('.vm-msg-time').boundingBox()];
    assert.ok(name.x + name.width <= time.x, `the name (${name.x}) stands before the time (${time.x})`);

    await act(bob.page, 'Zullen we om tien uur beginnen?', 'Beantwoorden');
    await send(bob.page, 'Prima, tot dan');
    const reply = row(alice.page, 'Prima, tot dan');
    await reply.waitFor({ timeout: 15_000 });
    assert.match(await reply.locator('.vm-reply-quote').innerText(), /Zullen we om tien uur beginnen\?/);

    await act(alice.page, 'Zullen we om tien uur beginnen?', 'Bewerken');
    // Edit mode fills the field with the message once it has drawn, a moment after the click.
    const editField = alice.page.getByRole('textbox', { name: 'Bewerk bericht' });
    await waitFor(async () => (await editField.inputValue()) === 'Zullen we om tien uur beginnen?', { message: 'the message text in the edit field' });
    await composerField(alice.page).fill('Zullen we om elf uur beginnen?');
    await composerField(alice.page).press('Enter');
    const edited = row(bob.page, 'Zullen we om elf uur beginnen?');
    await edited.waitFor({ timeout: 15_000 });
    assert.match(await edited.innerText(), /\(bewerkt\)/);

    await act(bob.page, 'Zullen we om elf uur beginnen?', 'Reageren');
    await bob.page.getByRole('button', { name: '👍' }).click();
    await row(alice.page, 'Zullen we om elf uur beginnen?').locator('.vm-reaction-chip', { hasText: '👍' }).waitFor({ timeout: 15_000 });
    assert.equal(await row(alice.page, 'Zullen we om elf uur beginnen?').locator('.vm-reaction-chip').getAttribute('title'), 'bob');

    await act(alice.page, 'Zullen we om elf uur beginnen?', 'Verwijderen');
    await bob.page.getByRole('log').getByText('Bericht verwijderd').waitFor({ timeout: 15_000 });
    assert.equal(await row(bob.page, 'Zullen we om elf uur beginnen?').count(), 0);
    // Alice's own view follows the redaction's answer, which on a loaded machine can come after Bob's sync.
    await row(alice.page, 'Zullen we om elf uur beginnen?').waitFor({ state: 'detached', timeout: 15_000 });
  } finally {
    await alice.close();
    await bob.close();
  }
});

test('a member who never wrote is in the info panel of a group whose history began before the sign-in', async () => {
  const roomId = await sharedRoom('Ledenoverzicht');
  // The client is sent only the members its timeline needs (bob, who wrote last, and alice herself);
  // carol never wrote, so she comes with the whole member list when the conversation is opened.
  for (let i = 1; i <= 3; i++) await sendText('bob', roomId, `Agendapunt ${i}`);
  const alice = await signedIn('alice');
  try {
    await openRoom(alice.page, 'Ledenoverzicht');
    await alice.page.locator('header.vm-room-header').getByRole('button', { name: /^Ledenoverzicht/ }).click();
    const members = alice.page.getByRole('dialog', { name: 'Gespreksinfo' }).getByRole('region', { name: '3 deelnemers' });
    await members.waitFor({ timeout: 15_000 });
    const listed = await members.innerText();
    assert.ok(listed.includes(userId('carol')), `carol among the members: ${listed}`);
  } finally {
    await alice.close();
  }
});

test('scrolling back reaches "Begin van het gesprek" with the reading position kept', async () => {
  const roomId = await sharedRoom('Archiefdossier');
  for (let i = 0; i < 130; i++) await sendText(i % 2 ? 'bob' : 'alice', roomId, `Dossierregel ${i}`);
  const alice = await signedIn('alice');
  try {
    await openRoom(alice.page, 'Archiefdossier');
    await row(alice.page, 'Dossierregel 129').waitFor({ timeout: 15_000 });
    const log = alice.page.getByRole('log');
    let kept = 0;
    for (let step = 0; step < 60 && !(await log.getByText('Begin van het gesprek').isVisible()); step++) {
      const firstBefore = await log.locator('.vm-msg').first().getAttribute('id');
      const offsetOf = (id) =>
        log.evaluate((element, rowId) => document.getElementById(rowId).getBoundingClientRect().top - element.getBoundingClientRect().top, id);
      await log.evaluate((element) => { element.scrollTop = 0; });
      const offsetBefore = await offsetOf(firstBefore);
      await alice.page.waitForTimeout(400);
      await log.getByRole('status').waitFor({ state: 'detached', timeout: 15_000 });
      const firstAfter = await log.locator('.vm-msg').first().getAttribute('id');
      if (firstAfter !== firstBefore && (await log.getByText('Begin van het gesprek').count()) === 0) {
        // Older rows came in above: the row that was first stays where the reader left it (rows already
        // loaded), or is put at the very top of the view (a page of history from the server).
        const offset = await offsetOf(firstBefore);
        assert.ok(Math.abs(offset - offsetBefore) < 2 || Math.abs(offset) < 2, `row ${firstBefore} moved from ${offsetBefore}px to ${offset}px`);
        kept += 1;
      }
    }
    await log.getByText('Begin van het gesprek').waitFor();
    await row(alice.page, 'Dossierregel 0').first().waitFor();
    assert.ok(kept > 0, 'older history was put above the reading position at least once');
  } finally {
    await alice.close();
  }
});

test('the seed group with a long history opens at its newest message every time, also after a reload and on a slow CPU', async () => {
  const GROUP = 'Projectteam Digitale Overheid';
  const NEWEST = 'Ik zet het in de agenda. (120)';
  const { page, context, close } = await signedIn('carol');
  const cdp = await context.newCDPSession(page);
  /** Whether the newest row is drawn inside the timeline's visible area (the list's preview does not count). */
  const newestShown = () =>
    page.getByRole('log').evaluate((log, text) => {
      const newest = [...log.querySelectorAll('.vm-msg')].find((row) => row.textContent.includes(text));
      if (!newest) return false;
      const r = newest.getBoundingClientRect();
      const a = log.getBoundingClientRect();
      return r.bottom > a.top + 1 && r.top < a.bottom - 1;
    }, NEWEST).catch(() => false);
  const missed = [];
  try {
    // [CPU slowdown, reload first] per opening: plain switches, reloads, and a CPU six times slower.
    const openings = [
      ...Array.from({ length: 8 }, () => [1, false]),
      ...Array.from({ length: 4 }, () => [1, true]),
      ...Array.from({ length: 10 }, () => [6, false]),
      ...Array.from({ length: 3 }, () => [6, true]),
    ];
    for (const [index, [rate, reload]] of openings.entries()) {
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
      if (reload) {
        await reloadPage(page);
        await waitForWorkspace(page, { timeout: 60_000 });
      } else if (index > 0) {
        await openRoom(page, 'Wekelijks teamoverleg');
      }
      await cdp.send('Emulation.setCPUThrottlingRate', { rate });
      await page.locator('.vm-item-main', { hasText: GROUP }).click({ timeout: 30_000 });
      // Shown first, and still shown once a page of history that was asked for too early would have come in.
      const first = await waitFor(newestShown, { timeout: 20_000 }).then(() => true, () => false);
      await page.waitForTimeout(600 + 400 * rate);
      await page.getByRole('log').getByRole('status').waitFor({ state: 'detached', timeout: 20_000 }).catch(() => undefined);
      if (!first || !(await newestShown())) missed.push({ opening: index + 1, rate, reload });
    }
    assert.deepEqual(missed, [], `openings that did not show "${NEWEST}" in the timeline`);
  } finally {
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 }).catch(() => undefined);
    await close();
  }
});

/** Files the page makes itself: a tiny PNG per name, or text files. */
const filesScript = `(specs) => specs.map(([name, type]) => {
  const png = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='), (c) => c.charCodeAt(0));
  return new File([type === 'image/png' ? png : 'inhoud van ' + name], name, { type });
})`;

test('pasting two images starts two uploads, and both arrive as image rows', async () => {
  await sharedRoom('Fotoverslag');
  const alice = await signedIn('alice');
  const uploads = [];
  alice.page.on('request', (r) => r.url().includes('/_matrix/media/v3/upload') && uploads.push(new URL(r.url()).searchParams.get('filename')));
  try {
    await openRoom(alice.page, 'Fotoverslag');
    await composerField(alice.page).evaluate((field, script) => {
      const files = eval(script)([['eerste.png', 'image/png'], ['tweede.png', 'image/png']]);
      const data = new DataTransfer();
      for (const file of files) data.items.add(file);
      field.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, filesScript);
    await alice.page.getByRole('log').getByRole('button', { name: 'eerste.png' }).waitFor({ timeout: 15_000 });
    await alice.page.getByRole('log').getByRole('button', { name: 'tweede.png' }).waitFor({ timeout: 15_000 });
    assert.deepEqual(uploads.sort(), ['eerste.png', 'tweede.png']);
    assert.equal(await composerField(alice.page).inputValue(), '');
  } finally {
    await alice.close();
  }
});

test('three files dropped onto the pane are uploaded one after another', async () => {
  await sharedRoom('Stukken');
  const alice = await signedIn('alice');
  const uploads = [];
  alice.page.on('request', (r) => r.url().includes('/_matrix/media/v3/upload') && uploads.push(new URL(r.url()).searchParams.get('filename')));
  try {
    await openRoom(alice.page, 'Stukken');
    await alice.page.getByRole('log').evaluate((log, script) => {
      const files = eval(script)([['agenda.txt', 'text/plain'], ['notulen.txt', 'text/plain'], ['besluit.txt', 'text/plain']]);
      const data = new DataTransfer();
      for (const file of files) data.items.add(file);
      const pane = log.parentElement;
      pane.dispatchEvent(new DragEvent('dragenter', { dataTransfer: data, bubbles: true, cancelable: true }));
      pane.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, filesScript);
    for (const name of ['agenda.txt', 'notulen.txt', 'besluit.txt']) {
      await alice.page.getByRole('log').locator('.vm-file-box', { hasText: name }).waitFor({ timeout: 20_000 });
    }
    assert.deepEqual(uploads, ['agenda.txt', 'notulen.txt', 'besluit.txt']);
  } finally {
    await alice.close();
  }
});

// 10 MiB of a byte pattern both sides can make: the page builds the file, the test its digest.
const LARGE_FILE_SIZE = 10 * 1024 * 1024;
const largeFileBytes = (size) => {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 31 + (i >> 12)) & 255;
  return bytes;
};

test('a 10 MB file sent by one user is downloaded whole by the other', async () => {
  await sharedRoom('Jaarverslag');
  const alice = await signedIn('alice');
  const bob = await signedIn('bob');
  try {
    await openRoom(alice.page, 'Jaarverslag');
    await alice.page.getByRole('log').evaluate((log, [size, make]) => {
      const file = new File([eval(make)(size)], 'jaarverslag.bin', { type: 'application/octet-stream' });
      const data = new DataTransfer();
      data.items.add(file);
      const pane = log.parentElement;
      pane.dispatchEvent(new DragEvent('dragenter', { dataTransfer: data, bubbles: true, cancelable: true }));
      pane.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, [LARGE_FILE_SIZE, largeFileBytes.toString()]);
    await alice.page.getByRole('log').locator('.vm-file-box', { hasText: 'jaarverslag.bin' }).waitFor({ timeout: 60_000 })
      .catch((failure) => assert.fail(`${failure.message}\n${alice.consoleLines.map((l) => l.text).join('\n')}`));

    await openRoom(bob.page, 'Jaarverslag');
    const file = bob.page.getByRole('log').locator('.vm-file-box', { hasText: 'jaarverslag.bin' });
    await file.getByText('10.0 MB').waitFor({ timeout: 30_000 });
    const [download] = await Promise.all([bob.page.waitForEvent('download', { timeout: 60_000 }), file.click()]);
    assert.equal(download.suggestedFilename(), 'jaarverslag.bin');
    const bytes = await readFile(await download.path());
    const received = { size: bytes.length, digest: createHash('sha256').update(bytes).digest('hex') };
    assert.deepEqual(received, {
      size: LARGE_FILE_SIZE,
      digest: createHash('sha256').update(largeFileBytes(LARGE_FILE_SIZE)).digest('hex'),
    });
  } finally {
    await alice.close();
    await bob.close();
  }
});

test('a mention raises a "mention" notification in the other user\'s open room; the bell leads to a room', async () => {
  await sharedRoom('Crisisberaad');
  const elsewhere = await sharedRoom('Koffiehoek');
  const alice = await signedIn('alice');
  const bob = await signedIn('bob');
  try {
    await openRoom(alice.page, 'Crisisberaad');
    await openRoom(bob.page, 'Crisisberaad');
    // Files sent by the other tests a moment ago may have notified bob at sign-in; start from none.
    const bell = bob.page.getByRole('button', { name: /^Meldingen/ });
    await bell.click();
    const clear = bob.page.getByRole('button', { name: 'Alles wissen' });
    if (await clear.count()) await clear.click();
    await bob.page.getByText('Geen meldingen').waitFor();
    await bell.click();

    await composerField(alice.page).pressSequentially('Kijk even @bo', { delay: 20 });
    const suggestion = alice.page.getByRole('option', { name: /@bob:velmora\.local/ });
    await suggestion.waitFor();
    await composerField(alice.page).press('Enter');
    await composerField(alice.page).pressSequentially('naar het rapport');
    await composerField(alice.page).press('Enter');
    await row(bob.page, 'naar het rapport').waitFor({ timeout: 15_000 });

    await bob.page.locator('.vm-bell-badge', { hasText: '1' }).waitFor({ timeout: 15_000 });
    await bell.click();
    const mentions = bob.page.getByRole('region', { name: 'Vermeldingen (@)' });
    await mentions.getByText(/naar het rapport/).waitFor();

    // A message in a room bob does not have open arrives as a "message" notification.
    await sendText('alice', elsewhere, 'Er is taart');
    await bob.page.locator('.vm-bell-badge', { hasText: '2' }).waitFor({ timeout: 15_000 });
    const messages = bob.page.getByRole('region', { name: 'Nieuwe berichten' });
    await messages.getByText(/Er is taart/).waitFor();
    await messages.getByRole('button', { name: /Koffiehoek/ }).click();
    await row(bob.page, 'Er is taart').waitFor({ timeout: 15_000 });
    assert.equal(await bob.page.getByRole('dialog', { name: 'Meldingen' }).count(), 0);
    await bob.page.locator('.vm-bell-badge', { hasText: '1' }).waitFor();
  } finally {
    await alice.close();
    await bob.close();
  }
});
