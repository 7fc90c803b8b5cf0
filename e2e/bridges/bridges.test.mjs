// e2e-real
// Bridges, settings and the security overview end to end: Debian's Chromium against the local stack
// and the real one, whose backend simulates the phone side of pairing (its test routes are on there).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserJourney } from '../support/journey.mjs';
import { waitFor } from '../support/wait.mjs';
import { reloadPage } from '../support/web.mjs';

// Pairing completes only when a test says so, so the code can be seen being replaced first.
const journey = browserJourney({ stackArgs: ['--bridge-pairing-delay', '600000'] });
const signedIn = (username) => journey.signedIn(username);

async function openSettings(page, username) {
  await page.getByRole('button', { name: username, exact: true }).click();
  await page.getByRole('region', { name: 'Instellingen' }).waitFor();
}

const userId = (name) => `@${name}:velmora.local`;
let profileReader;

/** A user's profile as the homeserver gives it to others. */
async function profileOf(name) {
  profileReader ??= await journey.stack.login('bob');
  return journey.stack.matrix(profileReader, 'GET', `/profile/${encodeURIComponent(userId(name))}`);
}

const bridgeRow = (page, platform) => page.locator(`.vm-bridge-row[data-platform="${platform}"]`);
const chipRow = (page) => page.locator('.vm-chips');

test('pairs WhatsApp: code shown and replaced, success, row connected; Telegram is refused without a request', async () => {
  const { page, close } = await signedIn('alice');
  try {
    await openSettings(page, 'alice');
    await bridgeRow(page, 'WhatsApp').getByText('Niet gekoppeld').waitFor();
    // Nothing paired yet: the list shows no channel chips.
    assert.equal(await chipRow(page).count(), 0);

    const pairingRequests = [];
    page.on('request', (request) => request.url().includes('/api/bridges/pairing/') && pairingRequests.push(request.url()));
    await bridgeRow(page, 'Telegram').getByRole('button', { name: 'Koppelen' }).click();
    const telegram = page.getByRole('dialog', { name: 'Telegram koppelen' });
    await telegram.getByRole('button', { name: 'Koppelen' }).click();
    await telegram.getByText('Telegram bridge is nog niet beschikbaar.').waitFor();
    await telegram.getByRole('button', { name: 'Annuleren' }).click();
    assert.deepEqual(pairingRequests, []);

    const started = page.waitForResponse((response) => response.url().endsWith('/api/bridges/pairing/start'));
    await bridgeRow(page, 'WhatsApp').getByRole('button', { name: 'Koppelen' }).click();
    const dialog = page.getByRole('dialog', { name: 'WhatsApp koppelen' });
    await dialog.getByRole('button', { name: 'Koppelen' }).click();
    const { sessionId, qrData } = await (await started).json();
    const code = dialog.getByRole('img', { name: 'WhatsApp koppelen' });
    assert.equal(await code.getAttribute('data-code'), qrData);
    const box = await code.boundingBox();
    assert.deepEqual([box.width, box.height], [200, 200]);
    await dialog.getByText('Wachten op koppeling…').waitFor();

    // The code is replaced 25 s after the start answer.
    await page.waitForFunction(
      (first) => document.querySelector('.vm-linking-code svg')?.getAttribute('data-code') !== first,
      qrData,
      { timeout: 35_000 },
    );

    const finish = await fetch(`${journey.stack.backendUrl}/_devstack/test/bridges/pairing/${encodeURIComponent(sessionId)}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ status: 'Success' }),
    });
    assert.equal(finish.status, 200);
    await dialog.getByText('Gekoppeld! Je berichten worden gesynchroniseerd.').waitFor({ timeout: 10_000 });
    // The full-width button, not the × in the head (which is named the same).
    await dialog.getByRole('button', { name: 'Sluiten' }).last().click();
    await bridgeRow(page, 'WhatsApp').getByText('✓').waitFor();

    // The list asked for the connections when it was made; the chips come with its next load.
    assert.equal(await chipRow(page).count(), 0);
    await reloadPage(page);
    await chipRow(page).getByRole('button', { name: 'WhatsApp' }).waitFor({ timeout: 30_000 });
    // A chip's name is its channel followed by the unread count it shows, if any.
    const chips = await chipRow(page).getByRole('button').evaluateAll((buttons) => buttons.map((b) => b.getAttribute('aria-label').replace(/ \d+\+?$/, '')));
    assert.deepEqual(chips, ['Alles', 'Velmora', 'WhatsApp']);
  } finally {
    await close();
  }
});

test('starts an external conversation on the WhatsApp bridge and opens it', async () => {
  const { page, close } = await signedIn('bob');
  try {
    await page.getByRole('button', { name: 'Extern contact' }).first().click();
    const dialog = page.getByRole('dialog', { name: 'Extern contact' });
    await dialog.getByRole('button', { name: /WhatsApp/ }).click();
    await dialog.getByLabel('Contact ID').fill('+31612345678');
    await dialog.getByLabel(/Weergavenaam/).fill('Jan Jansen');
    await dialog.getByRole('button', { name: 'Start gesprek' }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.locator('.vm-chats-main header').getByText('Jan Jansen').waitFor({ timeout: 15_000 });
    // The platform mark comes with a later rebuild of the list, once the backend reports the room.
    await page.locator('.vm-item-main', { hasText: 'Jan Jansen' }).locator('.vm-platform-mark', { hasText: 'WA' }).waitFor({ timeout: 20_000 });
  } finally {
    await close();
  }
});

test('switches the language to English and back; the security screen keeps its device id across a reload', async () => {
  const { page, close } = await signedIn('carol');
  try {
    await openSettings(page, 'carol');
    await page.getByRole('button', { name: /English/ }).click();
    await page.getByRole('heading', { name: 'Settings' }).waitFor();
    await page.getByRole('button', { name: /Nederlands/ }).click();
    await page.getByRole('heading', { name: 'Instellingen' }).waitFor();

    // A blank name saves the localpart; a typed one is saved trimmed.
    const profileName = async () => (await profileOf('carol')).displayname;
    const nameField = page.getByLabel('Weergavenaam');
    await nameField.fill('  Carol Verbeek ');
    await page.getByRole('button', { name: 'Opslaan' }).click();
    await page.getByRole('button', { name: 'Opslaan' }).waitFor();
    await waitFor(async () => (await profileName()) === 'Carol Verbeek', { message: 'the trimmed name', timeout: 10_000 });
    await nameField.fill('   ');
    await page.getByRole('button', { name: 'Opslaan' }).click();
    await waitFor(async () => (await profileName()) === 'carol', { message: 'the localpart as name', timeout: 10_000 });

    await page.getByRole('button', { name: 'Apparaat & beveiliging' }).click();
    const deviceId = await page.getByTestId('device-id').textContent();
    assert.match(deviceId, /^VM-[0-9A-Z]{1,8}$/);
    await reloadPage(page);
    await page.getByRole('button', { name: 'carol', exact: true }).waitFor({ timeout: 30_000 });
    await openSettings(page, 'carol');
    await page.getByRole('button', { name: 'Apparaat & beveiliging' }).click();
    assert.equal(await page.getByTestId('device-id').textContent(), deviceId);
  } finally {
    await close();
  }
});

// A 1 × 1 PNG, small enough to read here and a real image for the media repository's thumbnailer.
const PHOTO = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');

test('a new name and photo saved in the settings show in the other user’s timeline', async () => {
  const sessions = { alice: await journey.stack.login('alice'), bob: await journey.stack.login('bob'), carol: await journey.stack.login('carol') };
  const { room_id: roomId } = await journey.stack.matrix(sessions.alice, 'POST', '/createRoom', {
    name: 'Profielproef',
    preset: 'private_chat',
    invite: [userId('bob'), userId('carol')],
  });
  for (const member of ['bob', 'carol']) await journey.stack.matrix(sessions[member], 'POST', `/rooms/${encodeURIComponent(roomId)}/join`, {});

  const bob = await signedIn('bob');
  const alice = await signedIn('alice');
  try {
    await bob.page.locator('.vm-item-main', { hasText: 'Profielproef' }).click({ timeout: 20_000 });
    await bob.page.getByRole('log').waitFor();

    await openSettings(alice.page, 'alice');
    await alice.page.locator('.vm-settings-profile input[type="file"]').setInputFiles({ name: 'foto.png', mimeType: 'image/png', buffer: PHOTO });
    await alice.page.locator('.vm-settings-avatar-image').waitFor();
    await alice.page.getByLabel('Weergavenaam').fill('Alice Bakker');
    await alice.page.getByRole('button', { name: 'Opslaan' }).click();

    // The photo went through the media repository: the profile names it and it reads back unchanged.
    const profile = await waitFor(
      async () => {
        const current = await profileOf('alice');
        return current.displayname === 'Alice Bakker' && current.avatar_url?.startsWith('mxc://') && current;
      },
      { message: 'the new name and photo in the profile', timeout: 10_000 },
    );
    const media = await fetch(`${journey.stack.homeserverUrl}/_matrix/client/v1/media/download/${profile.avatar_url.slice('mxc://'.length)}`, {
      headers: { Authorization: `Bearer ${sessions.bob.accessToken}` },
    });
    assert.equal(media.headers.get('content-type'), 'image/png');
    assert.deepEqual(Buffer.from(await media.arrayBuffer()), PHOTO);

    // A homeserver may bring the rooms' membership up to date after the profile answer (Synapse does):
    // the message follows the new membership, so the timeline shows it with the new name and photo.
    await waitFor(
      async () => {
        const member = await journey.stack.matrix(sessions.alice, 'GET', `/rooms/${encodeURIComponent(roomId)}/state/m.room.member/${encodeURIComponent(userId('alice'))}`);
        return member.displayname === 'Alice Bakker' && member.avatar_url === profile.avatar_url;
      },
      { message: 'the new name and photo in the room', timeout: 10_000 },
    );
    await journey.stack.matrix(sessions.alice, 'PUT', `/rooms/${encodeURIComponent(roomId)}/send/m.room.message/profile1`, { msgtype: 'm.text', body: 'Met nieuwe foto' });
    const message = bob.page.getByRole('log').locator('.vm-msg', { hasText: 'Met nieuwe foto' });
    await message.locator('.vm-msg-name', { hasText: 'Alice Bakker' }).waitFor({ timeout: 15_000 });
    const picture = message.locator('.vm-msg-avatar img');
    await picture.waitFor({ timeout: 15_000 });
    assert.ok(await picture.evaluate((img) => img.complete && img.naturalWidth > 0), 'the photo is drawn');
  } finally {
    await alice.close();
    await bob.close();
  }
});
