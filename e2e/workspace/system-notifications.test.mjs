// System notifications in Chromium: while the window is in the background, what the notification
// centre adds also goes through the browser's Notification API, without the message for a
// conversation classified at ordinal 5; a click opens the conversation; the setting turns them off.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserJourney } from '../support/journey.mjs';
import { openPage, signIn, WEB_ORIGIN } from '../support/web.mjs';
import { waitFor } from '../support/wait.mjs';

const GROUP = 'Projectteam Digitale Overheid';
const SECRET = 'Crisisteam Stg. Geheim';
const sessions = {};
const journey = browserJourney({
  setUp: async () => {
    for (const name of ['alice', 'carol']) sessions[name] = await journey.stack.login(name);
  },
});

let txn = 0;
function send(user, roomId, content) {
  txn += 1;
  return journey.stack.matrix(sessions[user], 'PUT', `/rooms/${encodeURIComponent(roomId)}/send/m.room.message/sysn${txn}`, content);
}

test('background messages raise system notifications that open their conversation, until turned off', async () => {
  const { context, page } = await openPage(journey.browser);
  try {
    await context.grantPermissions(['notifications'], { origin: WEB_ORIGIN });
    // The window stands in the background, and every notification the page shows is kept to be
    // read and clicked as the system's notification bubble would.
    await page.addInitScript(() => {
      document.hasFocus = () => false;
      const Real = window.Notification;
      window.shownNotifications = [];
      class Recorded extends Real {
        constructor(title, options) {
          super(title, options);
          window.shownNotifications.push({ title, body: options?.body ?? '', notification: this });
        }
      }
      Object.defineProperty(Recorded, 'permission', { get: () => Real.permission });
      Recorded.requestPermission = (...args) => Real.requestPermission(...args);
      window.Notification = Recorded;
    });
    await signIn(page, { username: 'alice', password: journey.stack.password });
    // The messages follow once the list shows both conversations, so that they arrive in a later sync
    // than the first, as they would for someone already signed in.
    for (const name of [SECRET, GROUP]) await page.locator('.vm-item-main', { hasText: name }).first().waitFor({ timeout: 30_000 });
    const shown = () => page.evaluate(() => window.shownNotifications.map(({ title, body }) => ({ title, body })));

    await send('carol', await journey.stack.roomNamed(sessions.carol, SECRET), { msgtype: 'm.text', body: 'Lagebeeld wordt om 18:00 bijgewerkt' });
    await send('carol', await journey.stack.roomNamed(sessions.carol, GROUP), {
      msgtype: 'm.text',
      body: 'Alice de Vries, wil jij dit agenderen?',
      'm.mentions': { user_ids: ['@alice:velmora.local'] },
    });
    // (The seed's bridge bot may greet Alice too; only the two conversations above count here.)
    const ours = async () => (await shown()).filter((n) => n.title === SECRET || n.title === GROUP);
    await waitFor(async () => (await ours()).length >= 2, { timeout: 30_000, message: 'two system notifications' });
    assert.deepEqual(await ours(), [
      { title: SECRET, body: 'Carol Bakker' },
      { title: GROUP, body: 'Carol Bakker: Alice de Vries, wil jij dit agenderen?' },
    ]);

    await page.evaluate((title) => window.shownNotifications.find((n) => n.title === title).notification.dispatchEvent(new Event('click')), GROUP);
    await page.locator('header.vm-room-header .vm-room-name', { hasText: GROUP }).waitFor({ timeout: 15_000 });

    // Turned off in the settings: the next message shows in the centre only.
    await page.getByRole('button', { name: 'alice', exact: true }).click();
    await page.getByRole('switch', { name: 'Systeemmeldingen' }).uncheck();
    assert.equal(await page.evaluate(() => localStorage.getItem('velmora_notifications')), 'off');
    await page.getByRole('button', { name: 'Terug naar gesprekken' }).click();
    const bell = page.locator('.vm-bell-button');
    const before = await bell.getAttribute('aria-label');
    const count = (await shown()).length;
    await send('carol', await journey.stack.roomNamed(sessions.carol, 'Beleidsoverleg Cyberweerbaarheid'), { msgtype: 'm.text', body: 'Nog een update' });
    // The centre has it: the bell's count changes.
    await waitFor(async () => (await bell.getAttribute('aria-label')) !== before, { message: 'the new notification in the centre' });
    await page.waitForTimeout(500);
    assert.equal((await shown()).length, count);
  } finally {
    await context.close();
  }
});
