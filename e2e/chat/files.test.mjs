// A file row in the browser: a click saves the file as a download under its own name with its own
// bytes, fetched with the token in a header; a video message plays after ▶. (The desktop window's
// side is e2e/shell/workspace.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { browserJourney } from '../support/journey.mjs';

const sessions = {};
const journey = browserJourney({
  setUp: async () => {
    for (const name of ['alice', 'bob', 'carol']) sessions[name] = await journey.stack.login(name);
  },
});

const userId = (name) => `@${name}:velmora.local`;

test('a click on a file row downloads the file under its own name with its bytes', async () => {
  const { stack } = journey;
  const { room_id: roomId } = await stack.matrix(sessions.alice, 'POST', '/createRoom', {
    name: 'Archief',
    preset: 'private_chat',
    invite: [userId('bob'), userId('carol')],
  });
  for (const member of ['bob', 'carol']) await stack.matrix(sessions[member], 'POST', `/rooms/${encodeURIComponent(roomId)}/join`, {});
  const bytes = Buffer.from([0x50, 0x4b, 0x03, 0x04, 0x00, 0xff, 0x80, ...Buffer.from('archief')]);
  const upload = await fetch(`${stack.url}/_matrix/media/v3/upload?filename=archief.zip`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${sessions.bob.accessToken}`, 'Content-Type': 'application/zip' },
    body: bytes,
  });
  const { content_uri: url } = await upload.json();
  await stack.matrix(sessions.bob, 'PUT', `/rooms/${encodeURIComponent(roomId)}/send/m.room.message/files1`, {
    msgtype: 'm.file',
    body: 'archief.zip',
    filename: 'archief.zip',
    url,
    info: { mimetype: 'application/zip', size: bytes.length },
  });

  const alice = await journey.signedIn('alice');
  try {
    const mediaRequests = [];
    alice.page.on('request', (r) => r.url().includes('/media/download/') && mediaRequests.push({ url: r.url(), authorization: r.headers().authorization }));
    await alice.page.locator('.vm-item-main', { hasText: 'Archief' }).click({ timeout: 20_000 });
    const row = alice.page.getByRole('log').locator('.vm-file-box', { hasText: 'archief.zip' });
    const [download] = await Promise.all([alice.page.waitForEvent('download'), row.click({ timeout: 20_000 })]);
    assert.equal(download.suggestedFilename(), 'archief.zip');
    assert.deepEqual(await readFile(await download.path()), bytes);
    assert.equal(mediaRequests.length, 1);
    assert.match(mediaRequests[0].authorization, /^Bearer \S+/);
    assert.ok(!mediaRequests[0].url.includes('access_token'), mediaRequests[0].url);
    // The conversation stays where it was: no new window, no navigation.
    assert.equal(alice.context.pages().length, 1);
  } finally {
    await alice.close();
  }
});

// The app's player with its MP4 part loaded on demand (e2e/chat/streaming.test.mjs shows the start
// before the end of the download; the local stack ignores Range, so the file with its index last
// plays once it has arrived).
test('a video message plays after ▶, with its index first or last, the token only in a header', async () => {
  const { stack } = journey;
  const { room_id: roomId } = await stack.matrix(sessions.alice, 'POST', '/createRoom', { name: 'Beelden', preset: 'private_chat', invite: [userId('bob')] });
  await stack.matrix(sessions.bob, 'POST', `/rooms/${encodeURIComponent(roomId)}/join`, {});
  const videos = [
    ['opname-faststart.mp4', 'video-faststart.mp4'],
    ['opname-telefoon.mp4', 'video-index-last.mp4'],
  ];
  for (const [index, [name, fixture]] of videos.entries()) {
    const bytes = await readFile(fileURLToPath(new URL(`../../frontend/matrix/testdata/${fixture}`, import.meta.url)));
    const upload = await fetch(`${stack.url}/_matrix/media/v3/upload?filename=${name}`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${sessions.bob.accessToken}`, 'Content-Type': 'video/mp4' },
      body: bytes,
    });
    const { content_uri: url } = await upload.json();
    await stack.matrix(sessions.bob, 'PUT', `/rooms/${encodeURIComponent(roomId)}/send/m.room.message/video${index}`, {
      msgtype: 'm.video',
      body: name,
      filename: name,
      url,
      info: { mimetype: 'video/mp4', size: bytes.length },
    });
  }

  const alice = await journey.signedIn('alice');
  try {
    const mediaRequests = [];
    alice.page.on('request', (r) => r.url().includes('/media/download/') && mediaRequests.push({ url: r.url(), authorization: r.headers().authorization }));
    await alice.page.locator('.vm-item-main', { hasText: 'Beelden' }).click({ timeout: 20_000 });
    for (const [name] of videos) await alice.page.getByRole('button', { name: `▶ ${name}` }).click({ timeout: 20_000 });
    const players = alice.page.locator('video.vm-media-player');
    await alice.page.waitForFunction(
      // Played past half a second (the 4 s clips may have ended already).
      () => [...document.querySelectorAll('video.vm-media-player')].filter((v) => v.currentTime > 0.5).length === 2,
      null,
      { timeout: 30_000 },
    );
    assert.deepEqual(await players.evaluateAll((all) => all.map((v) => v.error?.code ?? null)), [null, null]);
    // One request per file, and for the file with its index last one for the index from where the
    // media data ends, unless the whole file came in the first read (a fast loopback).
    assert.ok([2, 3].includes(mediaRequests.length), `${mediaRequests.length} media requests`);
    for (const request of mediaRequests) {
      assert.match(request.authorization, /^Bearer \S+/);
      assert.ok(!request.url.includes('access_token'), request.url);
    }
  } finally {
    await alice.close();
  }
});
