// The workspace end to end: users signed in through the identity provider in Debian's Chromium (each in
// its own browser context) against the local stack, driving the screen by roles and labels.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserJourney } from '../support/journey.mjs';
import { waitFor } from '../support/wait.mjs';
import { WEB_ORIGIN, openPage, reloadPage, signIn } from '../support/web.mjs';

// The seed users' Matrix accounts exist from the start, so they can be invited before they first sign
// in. Tests share the stack, so each names its rooms uniquely.
const journey = browserJourney();
const signedIn = (username) => journey.signedIn(username);

/** The conversation's row button in the list (its accessible name starts with the room name). */
const listEntry = (page, name) => page.locator('.vm-item-main', { hasText: name });
const roomTitle = (page) => page.locator('.vm-chats-main header');

async function createGroup(page, name) {
  await page.getByRole('button', { name: 'Nieuw groepsgesprek' }).first().click();
  const dialog = page.getByRole('dialog', { name: 'Nieuw gesprek' });
  await dialog.getByLabel('Naam').fill(name);
  await dialog.getByRole('button', { name: 'Aanmaken' }).click();
  await dialog.waitFor({ state: 'detached' });
}

test('a new group opens at once and appears in the list', async () => {
  const anna = await signedIn('alice');
  try {
    await createGroup(anna.page, 'Projectteam Alpha');
    await roomTitle(anna.page).getByText('Projectteam Alpha').waitFor();
    await listEntry(anna.page, 'Projectteam Alpha').waitFor({ timeout: 15_000 });
    assert.equal(await listEntry(anna.page, 'Projectteam Alpha').getAttribute('aria-current'), 'true');
    // The pane shows the composer of the open conversation, not the placeholder.
    assert.equal(await anna.page.getByText('Selecteer een gesprek').count(), 0);
  } finally {
    await anna.close();
  }
});

test('a direct chat started by bare name is reused on the second try', async () => {
  // The seed already holds a direct chat of alice with bob, none with carol.
  const bram = await signedIn('alice');
  const colleague = { username: 'carol' };
  const creations = [];
  bram.page.on('request', (request) => request.url().endsWith('/createRoom') && creations.push(request.postDataJSON()));
  try {
    const start = async () => {
      await bram.page.getByRole('button', { name: 'Direct bericht' }).first().click();
      const dialog = bram.page.getByRole('dialog', { name: 'Direct bericht' });
      await dialog.getByRole('combobox', { name: 'Gebruikersnaam' }).fill(colleague.username);
      await dialog.getByRole('button', { name: 'Start gesprek' }).click();
      await dialog.waitFor({ state: 'detached' });
    };
    const entries = bram.page.locator('.vm-item-main');
    await entries.first().waitFor();
    const before = await entries.count();
    await start();
    assert.equal(creations.length, 1);
    assert.deepEqual(creations[0].invite, [`@${colleague.username}:velmora.local`]);
    assert.equal(creations[0].is_direct, true);
    // The new room is open and listed (named after carol, like any two-person room).
    const opened = bram.page.locator('.vm-item-main[aria-current="true"]', { hasText: /carol/i });
    await opened.waitFor({ timeout: 15_000 });
    assert.equal(await entries.count(), before + 1);

    // Another conversation, then the same colleague again: the joined direct room is reused.
    await listEntry(bram.page, 'Projectteam Digitale Overheid').click();
    await opened.waitFor({ state: 'detached' });
    await start();
    await opened.waitFor();
    assert.equal(creations.length, 1);
    assert.equal(await entries.count(), before + 1);
    await waitFor(() => bram.consoleLines.some((l) => l.text.startsWith('[Velmora] Reusing existing DM room:')), { message: 'the reuse log line', timeout: 10_000 });
  } finally {
    await bram.close();
  }
});

test('a colleague found by directory search is invited and sees the room appear', async () => {
  const dirk = await signedIn('bob');
  const eva = await signedIn('carol');
  try {
    const colleagueEntries = eva.page.locator('.vm-item-main');
    await colleagueEntries.first().waitFor();
    const before = await colleagueEntries.count();
    await createGroup(dirk.page, 'Inkoopoverleg');
    await roomTitle(dirk.page).getByText('Inkoopoverleg').waitFor();
    await dirk.page.getByRole('button', { name: 'Uitnodigen' }).click();
    const dialog = dirk.page.getByRole('dialog', { name: 'Uitnodigen' });
    await dialog.getByText('Nodig iemand uit voor Inkoopoverleg').waitFor();
    await dialog.getByRole('combobox').pressSequentially('caro', { delay: 30 });
    await dialog.getByText('Zoeken...').waitFor();
    await dialog.getByRole('option', { name: /@carol:velmora\.local/ }).click();
    assert.equal(await dialog.getByRole('combobox').inputValue(), eva.userId);
    await dialog.getByRole('button', { name: 'Uitnodigen' }).click();
    await dialog.getByText('Uitnodiging verstuurd!').waitFor();
    await dialog.waitFor({ state: 'detached', timeout: 5_000 });

    // The invitation is accepted automatically and the room shows in the colleague's list. Although it has
    // two members and no alias, it has a name and so stays a group under that name.
    await eva.page.waitForFunction((n) => document.querySelectorAll('.vm-item-main').length === n, before + 1, { timeout: 20_000 });
    await colleagueEntries.filter({ hasText: 'Inkoopoverleg' }).first().waitFor();
  } finally {
    await dirk.close();
    await eva.close();
  }
});

test('deleting the open conversation from its menu clears the pane', async () => {
  const fenna = await signedIn('alice');
  try {
    await createGroup(fenna.page, 'Tijdelijk');
    await createGroup(fenna.page, 'Blijvend');
    await listEntry(fenna.page, 'Tijdelijk').waitFor({ timeout: 15_000 });
    await listEntry(fenna.page, 'Tijdelijk').click();
    await roomTitle(fenna.page).getByText('Tijdelijk').waitFor();

    const row = fenna.page.locator('.vm-item', { hasText: 'Tijdelijk' });
    await row.hover();
    let asked = null;
    fenna.page.once('dialog', (dialog) => {
      asked = dialog.message();
      return dialog.accept();
    });
    await row.getByRole('button', { name: 'Meer' }).click();
    await fenna.page.getByRole('menuitem', { name: 'Gesprek verwijderen' }).click();
    await fenna.page.getByText('Selecteer een gesprek').waitFor();
    assert.equal(asked, 'Weet je zeker dat je dit gesprek wilt verwijderen?');
    await listEntry(fenna.page, 'Tijdelijk').waitFor({ state: 'detached', timeout: 15_000 });
    assert.equal(await listEntry(fenna.page, 'Blijvend').count(), 1);
  } finally {
    await fenna.close();
  }
});

test('a narrow window shows the list, then the conversation, back, and the tab bar', async () => {
  // Signed in on a wide window (the sign-in helper looks for the sidebar), then narrowed.
  const gijs = await signedIn('carol');
  try {
    const { page } = gijs;
    await page.setViewportSize({ width: 600, height: 800 });
    await page.getByRole('button', { name: 'Beveiliging' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Uitloggen' }).count(), 0);
    await createGroup(page, 'Smal venster');
    // The creation opened the conversation: the list made way for the pane.
    await roomTitle(page).getByText('Smal venster').waitFor();
    assert.equal(await page.getByRole('navigation', { name: 'Chats' }).count(), 0);

    await page.getByRole('button', { name: 'Terug naar gesprekken' }).click();
    await listEntry(page, 'Smal venster').waitFor();
    await listEntry(page, 'Smal venster').click();
    await roomTitle(page).getByText('Smal venster').waitFor();

    await page.getByRole('button', { name: 'Instellingen' }).click();
    await page.getByRole('heading', { name: 'Instellingen' }).waitFor();
    await page.getByRole('button', { name: 'Chats', exact: true }).click();
    await listEntry(page, 'Smal venster').waitFor();
    assert.equal(await listEntry(page, 'Smal venster').getAttribute('aria-current'), null);
  } finally {
    await gijs.close();
  }
});

test('the theme chosen in the sidebar survives a reload', async () => {
  const hanna = await signedIn('bob');
  try {
    const { page } = hanna;
    const theme = () => page.evaluate(() => document.documentElement.getAttribute('data-theme'));
    assert.equal(await theme(), 'light');
    await page.getByRole('button', { name: 'Donkere modus' }).click();
    assert.equal(await theme(), 'dark');
    await reloadPage(page);
    await page.getByRole('button', { name: 'Lichte modus' }).waitFor({ timeout: 30_000 });
    assert.equal(await theme(), 'dark');
  } finally {
    await hanna.close();
  }
});

test('the list says it is loading while the first sync is under way, not that there are no conversations', async () => {
  const { context, page } = await openPage(journey.browser);
  try {
    // The first sync (the one without `since`) is held until the list has been read.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.route((url) => url.pathname.endsWith('/sync') && !url.searchParams.has('since'), async (route) => {
      await held;
      await route.continue();
    });
    await signIn(page, { username: 'carol', password: journey.stack.password });
    const status = page.locator('.vm-list-scroll').getByRole('status');
    await status.getByText('Gesprekken worden geladen…').waitFor();
    assert.equal(await page.getByText('Geen gesprekken').count(), 0);
    release();
    await page.locator('.vm-item-main').first().waitFor({ timeout: 15_000 });
    assert.equal(await status.count(), 0);
  } finally {
    await context.close();
  }
});

test('signing out from the sidebar returns to the login page', async () => {
  const ids = await signedIn('carol');
  try {
    await ids.page.getByRole('button', { name: 'Uitloggen' }).click();
    await ids.page.waitForURL((url) => !url.href.startsWith(WEB_ORIGIN), { timeout: 30_000 });
    await ids.page.getByLabel(/gebruikersnaam|username/i).waitFor();
  } finally {
    await ids.close();
  }
});
