// Every screen and state a user reaches, checked with axe-core's WCAG 2.1 A and AA rules in Chromium, in
// the light and the dark theme. A violation of impact "serious" or "critical" fails the run; the failure
// lists each one per screen. The screens are one table walked in order: each step brings the page from
// the state the step before left it in to its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserJourney } from '../support/journey.mjs';
import { auditPage, blocking, describeViolations } from '../support/axe.mjs';
import { openPage, reloadPage, submitLoginForm, waitForWorkspace, WEB_ORIGIN } from '../support/web.mjs';

const GROUP = 'Projectteam Digitale Overheid';
const CLASSIFIED = 'Beleidsoverleg Cyberweerbaarheid';
const MEETING_ROOM = 'Wekelijks teamoverleg';
const sessions = {};
let txn = 0;

const journey = browserJourney({
  setUp: async () => {
    for (const name of ['alice', 'bob', 'carol']) sessions[name] = await journey.stack.login(name);
  },
});

async function send(user, roomId, content, type = 'm.room.message') {
  txn += 1;
  const { event_id: eventId } = await journey.stack.matrix(sessions[user], 'PUT', `/rooms/${encodeURIComponent(roomId)}/send/${type}/a11y${txn}`, content);
  return eventId;
}

/** The group gets what an open conversation can show: a reply, an edit, a reaction, a file and a mention. */
async function furnishGroup(roomId) {
  const question = await send('bob', roomId, { msgtype: 'm.text', body: 'Wie neemt de notulen mee?' });
  await send('alice', roomId, {
    msgtype: 'm.text',
    body: '> <@bob:velmora.local> Wie neemt de notulen mee?\n\nDie neem ik mee',
    'm.relates_to': { 'm.in_reply_to': { event_id: question } },
  });
  const own = await send('alice', roomId, { msgtype: 'm.text', body: 'Vergadering om 10 uur' });
  await send('alice', roomId, {
    msgtype: 'm.text',
    body: '* Vergadering om 11 uur',
    'm.new_content': { msgtype: 'm.text', body: 'Vergadering om 11 uur' },
    'm.relates_to': { rel_type: 'm.replace', event_id: own },
  });
  await send('bob', roomId, { 'm.relates_to': { rel_type: 'm.annotation', event_id: own, key: '👍' } }, 'm.reaction');
  await send('carol', roomId, {
    msgtype: 'm.file',
    body: 'verslag.pdf',
    filename: 'verslag.pdf',
    url: 'mxc://velmora.local/verslag',
    info: { mimetype: 'application/pdf', size: 48213 },
  });
  await send('carol', roomId, { msgtype: 'm.text', body: 'Dank je @Alice de Vries, ik lees het vanmiddag' });
}

const conversation = (page, name) => page.locator('.vm-item-main', { hasText: name }).first();
const header = (page) => page.locator('.vm-chats-main header');
const dialog = (page, name) => page.getByRole('dialog', { name });
const message = (page, text) => page.getByRole('log').locator('.vm-msg', { hasText: text }).first();

/** Closes a dialog by Escape, or by its own cancel or close button where Escape is not handled. */
async function closeDialog(page, name) {
  await page.keyboard.press('Escape');
  const closed = await dialog(page, name).waitFor({ state: 'detached', timeout: 1500 }).then(() => true, () => false);
  if (closed) return;
  await dialog(page, name).getByRole('button', { name: /^(Annuleren|Sluiten)$/ }).first().click();
  await dialog(page, name).waitFor({ state: 'detached' });
}

/** The wide-window walk: each step leaves the page in the state its name says. */
const WIDE_SCREENS = [
  ['workspace with the conversation list and no conversation open', async (page) => {
    await page.getByText('Selecteer een gesprek').waitFor();
  }],
  ['open conversation with replies, an edit, a reaction and a file', async (page) => {
    await conversation(page, GROUP).click();
    await message(page, 'verslag.pdf').waitFor({ timeout: 15_000 });
    await message(page, 'Vergadering om 11 uur').locator('.vm-reaction-chip').waitFor({ timeout: 15_000 });
  }],
  ['message action bar with the quick reactions', async (page) => {
    const row = message(page, 'Vergadering om 11 uur');
    await row.hover();
    await row.getByRole('button', { name: 'Reageren' }).click();
    await page.getByRole('button', { name: '👍' }).first().waitFor();
  }],
  ['composer with mention suggestions', async (page) => {
    await page.keyboard.press('Escape');
    const field = page.getByRole('textbox', { name: /Typ een bericht/ });
    await field.fill('');
    await field.pressSequentially('@', { delay: 20 });
    await page.getByRole('listbox', { name: 'Vermelding' }).waitFor();
  }],
  ['composer with the emoji picker', async (page) => {
    await page.getByRole('textbox', { name: /Typ een bericht/ }).fill('');
    await page.getByRole('button', { name: 'Emoji' }).click();
    await page.locator('.vm-emoji-grid').waitFor();
  }],
  ['notification panel', async (page) => {
    await page.getByRole('button', { name: 'Emoji' }).click();
    // Messages arriving in another conversation fill the notification centre.
    const meetingRoom = await journey.stack.roomNamed(sessions.alice, MEETING_ROOM);
    await send('bob', meetingRoom, { msgtype: 'm.text', body: 'Agenda voor morgen staat klaar' });
    await send('bob', meetingRoom, { msgtype: 'm.text', body: '@Alice de Vries kun jij de notulen nemen?', 'm.mentions': { user_ids: ['@alice:velmora.local'] } });
    await page.getByRole('button', { name: /^Meldingen: / }).waitFor({ timeout: 15_000 });
    await page.getByRole('button', { name: /^Meldingen/ }).click();
    await dialog(page, 'Meldingen').getByText('Nieuwe berichten').waitFor({ timeout: 15_000 });
  }],
  ['room information panel', async (page) => {
    await page.getByRole('button', { name: /^Meldingen/ }).click();
    await header(page).getByRole('button', { name: new RegExp(`^${GROUP}`) }).click();
    await dialog(page, 'Gespreksinfo').waitFor();
  }],
  ['invite dialog', async (page) => {
    await dialog(page, 'Gespreksinfo').getByRole('button', { name: 'Sluiten' }).first().click();
    await header(page).getByRole('button', { name: 'Uitnodigen' }).click();
    await dialog(page, 'Uitnodigen').waitFor();
  }],
  ['meeting schedule dialog', async (page) => {
    await closeDialog(page, 'Uitnodigen');
    await header(page).getByRole('button', { name: 'Vergadering plannen' }).click();
    await dialog(page, 'Vergadering plannen').waitFor();
  }],
  ['new group dialog', async (page) => {
    await closeDialog(page, 'Vergadering plannen');
    await page.getByRole('button', { name: 'Nieuw groepsgesprek' }).first().click();
    await dialog(page, 'Nieuw gesprek').waitFor();
  }],
  ['direct chat dialog', async (page) => {
    await closeDialog(page, 'Nieuw gesprek');
    await page.getByRole('button', { name: 'Direct bericht' }).first().click();
    await dialog(page, 'Direct bericht').waitFor();
  }],
  ['external contact dialog', async (page) => {
    await closeDialog(page, 'Direct bericht');
    await page.getByRole('button', { name: 'Extern contact' }).first().click();
    await dialog(page, 'Extern contact').waitFor();
  }],
  ['classification acceptance prompt', async (page) => {
    await closeDialog(page, 'Extern contact');
    await conversation(page, CLASSIFIED).click();
    await page.getByRole('alertdialog', { name: 'Gerubriceerd gesprek' }).waitFor();
  }],
  ['open classified conversation with its badge and archive button', async (page) => {
    await page.getByRole('alertdialog', { name: 'Gerubriceerd gesprek' }).getByRole('button', { name: 'Openen' }).click();
    await header(page).locator('.vm-class-badge', { hasText: 'Departementaal vertrouwelijk' }).waitFor();
  }],
  ['classification change dialog with its escalation warning', async (page) => {
    await header(page).locator('.vm-class-badge').click();
    const change = dialog(page, 'Rubricering instellen');
    await change.getByRole('radio').last().check();
    await change.locator('.vm-escalation').waitFor();
  }],
  ['incoming call prompt', async (page) => {
    await closeDialog(page, 'Rubricering instellen');
    // Bob's own room, where he may write its call state.
    const roomId = await journey.stack.roomNamed(sessions.alice, MEETING_ROOM);
    await journey.stack.matrix(sessions.bob, 'PUT', `/rooms/${encodeURIComponent(roomId)}/state/eu.velmora.call/`, {
      active: true, livekit_room: `a11y-${Date.now()}`, server_url: 'ws://127.0.0.1:8008', started_by: '@bob:velmora.local',
      started_at: new Date().toISOString(),
    });
    await page.getByRole('alertdialog', { name: 'Videovergadering actief' }).waitFor({ timeout: 15_000 });
  }],
  ['call pre-join screen', async (page) => {
    await page.getByRole('alertdialog', { name: 'Videovergadering actief' }).getByRole('button', { name: 'Negeren' }).click();
    await conversation(page, GROUP).click();
    await header(page).getByRole('button', { name: 'Videovergadering starten' }).click();
    await page.getByRole('heading', { name: 'Vergadering deelnemen' }).waitFor();
  }],
  ['call error screen', async (page) => {
    await page.locator('.lk-prejoin input#username').fill('Alice');
    await page.locator('.lk-prejoin button.lk-join-button').click();
    await page.locator('.vm-call-error').waitFor({ timeout: 20_000 });
  }],
  ['settings', async (page) => {
    await page.locator('.vm-call-error').getByRole('button', { name: 'Sluiten' }).click();
    await page.getByRole('button', { name: 'alice', exact: true }).click();
    await page.getByRole('region', { name: 'Instellingen' }).waitFor();
  }],
  ['bridge pairing dialog', async (page) => {
    await page.locator('.vm-bridge-row[data-platform="WhatsApp"]').getByRole('button', { name: 'Koppelen' }).click();
    await dialog(page, 'WhatsApp koppelen').waitFor();
  }],
  ['security overview', async (page) => {
    await dialog(page, 'WhatsApp koppelen').getByRole('button', { name: 'Sluiten' }).first().click();
    await page.getByRole('button', { name: /Apparaat & beveiliging/ }).click();
    await page.getByRole('button', { name: 'Terug naar gesprekken' }).waitFor();
  }],
];

/** The narrow window (< 768 px): the full-width list, the tab bar and a conversation without sidebar. */
const NARROW_SCREENS = [
  ['narrow window: chats tab with the full-width list', async (page) => {
    await page.getByRole('button', { name: 'Chats', exact: true }).click();
    await conversation(page, GROUP).waitFor();
  }],
  ['narrow window: open conversation', async (page) => {
    await conversation(page, GROUP).click();
    await page.getByRole('log').waitFor();
  }],
  ['narrow window: security tab', async (page) => {
    await page.getByRole('button', { name: 'Beveiliging', exact: true }).click();
    await page.getByRole('button', { name: 'Terug naar gesprekken' }).waitFor();
  }],
  ['narrow window: settings tab', async (page) => {
    await page.getByRole('button', { name: 'Instellingen', exact: true }).last().click();
    await page.getByRole('region', { name: 'Instellingen' }).waitFor();
  }],
];

const THEMES = ['light', 'dark'];

/** Counts per screen, and the blocking violations in full. */
async function walk(page, theme, screens, report) {
  for (const [screen, reach] of screens) {
    await reach(page);
    const violations = await auditPage(page);
    report.push({ screen: `${screen} (${theme})`, all: violations, blocking: blocking(violations) });
  }
}

async function useTheme(page, theme) {
  await page.evaluate((value) => localStorage.setItem('velmora_theme', value), theme);
  await reloadPage(page);
  await waitForWorkspace(page);
  await page.waitForFunction((value) => (document.documentElement.dataset.theme ?? 'light') === value, theme);
}

function verdict(report) {
  const failing = report.filter((r) => r.blocking.length > 0);
  const elements = (rs, pick) => rs.reduce((n, r) => n + pick(r).reduce((m, v) => m + v.targets.length, 0), 0);
  const summary = `${report.length} screens; ${failing.length} with serious or critical violations `
    + `(${elements(report, (r) => r.blocking)} elements; all impacts: ${elements(report, (r) => r.all)})`;
  const details = failing.map((r) => `${r.screen}:\n${describeViolations(r.blocking)}`).join('\n');
  return { failing, summary, details };
}

test('every workspace screen meets WCAG 2.1 AA in both themes', async (t) => {
  await furnishGroup(await journey.stack.roomNamed(sessions.alice, GROUP));
  const alice = await journey.signedIn('alice');
  const report = [];
  try {
    for (const theme of THEMES) {
      await useTheme(alice.page, theme);
      await walk(alice.page, theme, WIDE_SCREENS, report);
      await alice.page.setViewportSize({ width: 600, height: 800 });
      await walk(alice.page, theme, NARROW_SCREENS, report);
      await alice.page.setViewportSize({ width: 1280, height: 800 });
    }
  } finally {
    await alice.close();
  }
  const { failing, summary, details } = verdict(report);
  t.diagnostic(summary);
  assert.equal(failing.length, 0, `${summary}\n${details}`);
});

test('the sign-in loading and error screens meet WCAG 2.1 AA in both themes', async (t) => {
  const report = [];
  for (const theme of THEMES) {
    const { context, page } = await openPage(journey.browser);
    try {
      await page.addInitScript((value) => localStorage.setItem('velmora_theme', value), theme);
      // The code exchange after the login form is held, so the loading screen stays; then it fails.
      let release;
      const held = new Promise((resolve) => { release = resolve; });
      await page.route('**/protocol/openid-connect/token', async (route) => {
        await held;
        await route.abort('connectionrefused');
      });
      await page.goto(`${WEB_ORIGIN}/`);
      await page.waitForURL((url) => url.href.startsWith(journey.stack.url), { timeout: 30_000 });
      await submitLoginForm(page, 'bob', journey.stack.password);
      await page.waitForURL((url) => url.href.startsWith(WEB_ORIGIN), { timeout: 30_000 });
      await page.locator('.vm-gate').first().waitFor();
      let violations = await auditPage(page);
      report.push({ screen: `sign-in loading screen (${theme})`, all: violations, blocking: blocking(violations) });
      release();
      await page.getByRole('heading', { name: 'Authenticatie mislukt' }).waitFor({ timeout: 30_000 });
      violations = await auditPage(page);
      report.push({ screen: `sign-in error screen (${theme})`, all: violations, blocking: blocking(violations) });
    } finally {
      await context.close();
    }
  }
  const { failing, summary, details } = verdict(report);
  t.diagnostic(summary);
  assert.equal(failing.length, 0, `${summary}\n${details}`);
});
