// A file row in the browser: a click saves the file as a download under its own name with its own
// bytes, fetched with the token in a header. (The desktop window's side is e2e/shell/workspace.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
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
