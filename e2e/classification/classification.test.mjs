// e2e-real
// Classification end to end: two users in Debian's Chromium against the local stack and the real one.
// Rooms are set up through the homeserver's API; what is tested is then driven through the interface.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserJourney, recordMatrixSessions } from '../support/journey.mjs';
import { waitFor } from '../support/wait.mjs';
import { openPage, signIn, reloadPage } from '../support/web.mjs';

const SYNC_TIMEOUT = 20_000;
// Aliases stay taken on a homeserver that outlives the file (the real stack): each run names its own.
const RUN = Date.now().toString(36);
const DEPV = {
  level: 'DEPV',
  levelLabel: 'Departementaal vertrouwelijk',
  color: '#FFCC00',
  federationAllowed: false,
  archiveRequired: true,
  retentionDays: 3650,
  timestamp: '2026-12-01T09:00:00.000Z',
};

/** The owner of every room below (power 100), and a member without power; each signed in in its own browser context. */
let ownerView;
let memberView;

/**
 * Signs the user in through the login page and keeps the Matrix sessions the backend hands the page,
 * so that the set-up requests below act as that user.
 */
async function signedInView(user) {
  // Tall enough that the list draws its direct chats below the groups also when the stack is shared with
  // other journeys' rooms (the real stack): the list draws only the rows in view.
  const opened = await openPage(journey.browser, { viewport: { width: 1280, height: 2400 } });
  const sessions = recordMatrixSessions(opened.page);
  await signIn(opened.page, { username: user.username, password: user.password });
  await waitFor(() => sessions.length > 0, { message: 'the Matrix session', timeout: 10_000 });
  return { ...opened, user, session: () => sessions.at(-1), userId: () => sessions.at(-1).userId };
}

/** A Client-Server API call as the user signed in in this view. */
function matrix(view, method, path, body) {
  return journey.stack.matrix(view.session(), method, path, body);
}

/** A named group room of the owner, with an address, that the member has joined. */
async function sharedRoom(name) {
  const localpart = name.toLowerCase().replace(/[^a-z0-9]+/g, '-');
  const { room_id: roomId } = await matrix(ownerView, 'POST', '/createRoom', {
    name,
    preset: 'private_chat',
    invite: [memberView.userId()],
    // A canonical alias is accepted only once the alias points to the room; `room_alias_name` creates
    // both. The run suffix keeps reruns on the same homeserver from finding the alias taken.
    room_alias_name: `${localpart}-${RUN}`,
  });
  await matrix(memberView, 'POST', `/join/${encodeURIComponent(roomId)}`, {});
  return roomId;
}

function classify(roomId, content) {
  return matrix(ownerView, 'PUT', `/rooms/${encodeURIComponent(roomId)}/state/eu.velmora.classification/`, {
    ...content,
    setBy: ownerView.userId(),
  });
}

function readClassification(view, roomId) {
  return matrix(view, 'GET', `/rooms/${encodeURIComponent(roomId)}/state/eu.velmora.classification/`);
}

const conversation = (page, name) => page.getByRole('navigation', { name: 'Chats' }).getByRole('button', { name: new RegExp(name) });
const header = (page) => page.locator('header.vm-room-header');
const prompt = (page) => page.getByRole('alertdialog', { name: 'Gerubriceerd gesprek' });

/** The header shows this conversation as the open one. */
async function expectOpen(page, name) {
  await header(page).getByRole('button', { name: new RegExp(`^${name}`) }).waitFor({ timeout: SYNC_TIMEOUT });
}

// Two seed users; every room below is made by the test, so the seed's own rooms play no part.
const journey = browserJourney({
  setUp: async () => {
    ownerView = await signedInView({ username: 'bob', password: journey.stack.password });
    memberView = await signedInView({ username: 'carol', password: journey.stack.password });
  },
});

test('a level set by one member shows in both members\' header and list; raising warns; no power gives the power-level text', async () => {
  const name = 'Dossier Waterbeheer';
  const roomId = await sharedRoom('Dossier Waterbeheer');
  const { page } = ownerView;
  await conversation(page, name).click({ timeout: SYNC_TIMEOUT });
  await expectOpen(page, name);
  await header(page).getByRole('button', { name: 'Geen rubricering' }).click();
  const dialog = page.getByRole('dialog', { name: 'Rubricering instellen' });
  await dialog.getByRole('radio', { name: 'Intern gebruik' }).check();
  // From unclassified to any level is no escalation.
  assert.equal(await dialog.getByText('Let op: u verhoogt de rubricering').count(), 0);
  await dialog.getByLabel('Toelichting (optioneel)').fill('  Afstemming met ketenpartners ');
  const written = page.waitForRequest((request) => request.method() === 'PUT' && request.url().includes('/state/eu.velmora.classification/'));
  await dialog.getByRole('button', { name: 'Rubricering instellen' }).click();
  await dialog.waitFor({ state: 'detached' });

  // The key order is the client's; the homeserver need not keep it, so look at what was sent.
  assert.deepEqual(Object.keys(JSON.parse((await written).postData())), [
    'level', 'levelLabel', 'color', 'federationAllowed', 'archiveRequired', 'retentionDays', 'setBy', 'justification', 'timestamp',
  ]);
  const stored = await readClassification(ownerView, roomId);
  assert.equal(stored.level, 'INTERNAL');
  assert.equal(stored.levelLabel, 'Intern gebruik');
  assert.equal(stored.justification, 'Afstemming met ketenpartners');
  assert.equal(stored.setBy, ownerView.userId());
  assert.match(stored.timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);

  // Both clients show the level once the event has come back through sync.
  await header(page).getByRole('button', { name: 'Intern gebruik' }).waitFor({ timeout: SYNC_TIMEOUT });
  for (const view of [ownerView, memberView]) {
    await conversation(view.page, name).filter({ hasText: 'Intern gebruik' }).waitFor({ timeout: SYNC_TIMEOUT });
  }
  const memberPage = memberView.page;
  await conversation(memberPage, name).click();
  await header(memberPage).getByRole('button', { name: 'Intern gebruik' }).waitFor({ timeout: SYNC_TIMEOUT });

  // Raising the level warns; lowering does not.
  await header(page).getByRole('button', { name: 'Intern gebruik' }).click();
  assert.ok(await dialog.getByRole('radio', { name: 'Intern gebruik' }).isChecked());
  assert.equal(await dialog.getByText('Huidig', { exact: true }).count(), 1);
  await dialog.getByRole('radio', { name: 'Stg. Confidentieel' }).check();
  await dialog.getByText('Let op: u verhoogt de rubricering').waitFor();
  await dialog.getByRole('radio', { name: 'Openbaar' }).check();
  assert.equal(await dialog.getByText('Let op: u verhoogt de rubricering').count(), 0);
  await dialog.getByRole('button', { name: 'Annuleren' }).click();
  await dialog.waitFor({ state: 'detached' });

  // The member has no power over room state: the homeserver refuses and the dialog says why.
  await header(memberPage).getByRole('button', { name: 'Intern gebruik' }).click();
  const memberDialog = memberPage.getByRole('dialog', { name: 'Rubricering instellen' });
  await memberDialog.getByRole('radio', { name: 'Departementaal vertrouwelijk' }).check();
  await memberDialog.getByRole('button', { name: 'Rubricering instellen' }).click();
  await memberDialog
    .getByRole('alert')
    .filter({ hasText: 'Je hebt onvoldoende rechten voor deze actie. Neem contact op met de kamerbeheerder.' })
    .waitFor();
  assert.ok(await memberDialog.getByRole('radio', { name: 'Departementaal vertrouwelijk' }).isChecked());
  await memberDialog.getByRole('button', { name: 'Annuleren' }).click();
  assert.equal((await readClassification(memberView, roomId)).level, 'INTERNAL');
});

test('a room at ordinal 3 asks first: "Terug" keeps the open room and asks again, "Openen" never again until reload', async () => {
  const plain = 'Lunchruimte';
  const secret = 'Beraad Noordzee';
  await sharedRoom('Lunchruimte');
  await classify(await sharedRoom('Beraad Noordzee'), DEPV);
  const { page } = memberView;
  await conversation(page, secret).filter({ hasText: 'Departementaal vertrouwelijk' }).waitFor({ timeout: SYNC_TIMEOUT });
  await conversation(page, plain).click();
  await expectOpen(page, plain);

  await conversation(page, secret).click();
  await prompt(page).waitFor();
  assert.match(await prompt(page).innerText(), new RegExp(`U opent ${secret}, gerubriceerd als Departementaal vertrouwelijk\\.`));
  assert.deepEqual(await prompt(page).getByRole('listitem').allInnerTexts(), [
    'Archivering is actief voor dit gesprek.',
    'Deel informatie alleen binnen geautoriseerde context.',
    'Export is beperkt voor dit rubriceringsniveau.',
  ]);
  await prompt(page).getByRole('button', { name: 'Terug' }).click();
  await prompt(page).waitFor({ state: 'detached' });
  await expectOpen(page, plain);

  await conversation(page, secret).click();
  await prompt(page).getByRole('button', { name: 'Openen' }).click();
  await expectOpen(page, secret);

  await conversation(page, plain).click();
  await expectOpen(page, plain);
  await conversation(page, secret).click();
  await expectOpen(page, secret);
  assert.equal(await prompt(page).count(), 0);

  // The accepted set lives only as long as the workspace: after a reload the room asks again.
  await reloadPage(page);
  await conversation(page, secret).click({ timeout: SYNC_TIMEOUT });
  await prompt(page).waitFor();
  await prompt(page).getByRole('button', { name: 'Terug' }).click();
});

test('a room at ordinal 3 opened from the notification centre or by the direct chat dialog opens without asking', async () => {
  const name = 'Inspectie Rijkswaterstaat';
  const roomId = await sharedRoom('Inspectie Rijkswaterstaat');
  await classify(roomId, DEPV);
  // A direct chat the member already has with the owner, recorded in the member's m.direct, at ordinal 3.
  const { room_id: directId } = await matrix(ownerView, 'POST', '/createRoom', {
    preset: 'trusted_private_chat',
    is_direct: true,
    invite: [memberView.userId()],
  });
  await matrix(memberView, 'POST', `/join/${encodeURIComponent(directId)}`, {});
  await matrix(memberView, 'PUT', `/user/${encodeURIComponent(memberView.userId())}/account_data/m.direct`, {
    [ownerView.userId()]: [directId],
  });
  await classify(directId, DEPV);

  const { page } = memberView;
  await conversation(page, name).filter({ hasText: 'Departementaal vertrouwelijk' }).waitFor({ timeout: SYNC_TIMEOUT });
  await matrix(ownerView, 'PUT', `/rooms/${encodeURIComponent(roomId)}/send/m.room.message/e2e${Date.now()}`, {
    msgtype: 'm.text',
    body: 'Het rapport is binnen.',
  });
  await page.getByRole('button', { name: /^Meldingen: \d$/ }).click({ timeout: SYNC_TIMEOUT });
  await page.getByRole('dialog', { name: 'Meldingen' }).getByRole('button', { name: new RegExp(name) }).click();
  await expectOpen(page, name);
  assert.equal(await prompt(page).count(), 0);

  // Wait until the member's client knows the direct chat with its level, so that the dialog reuses it.
  const owned = await matrix(memberView, 'GET', `/profile/${encodeURIComponent(ownerView.userId())}`);
  const partner = owned.displayname ?? ownerView.userId().slice(1).split(':')[0];
  await conversation(page, partner).filter({ hasText: 'Departementaal vertrouwelijk' }).waitFor({ timeout: SYNC_TIMEOUT });
  await page.getByRole('button', { name: 'Direct bericht' }).first().click();
  const dialog = page.getByRole('dialog', { name: 'Direct bericht' });
  await dialog.getByLabel('Gebruikersnaam').fill(ownerView.userId());
  await dialog.getByRole('button', { name: 'Start gesprek' }).click();
  await dialog.waitFor({ state: 'detached' });
  await expectOpen(page, partner);
  await header(page).getByRole('button', { name: 'Departementaal vertrouwelijk' }).waitFor();
  assert.equal(await prompt(page).count(), 0);
});

test('the room panel lists the members by power, the compliance rows and the federation facts', async () => {
  const name = 'Werkgroep Archief';
  const roomId = await sharedRoom('Werkgroep Archief');
  await classify(roomId, DEPV);
  const { page } = memberView;
  await conversation(page, name).filter({ hasText: 'Departementaal vertrouwelijk' }).click({ timeout: SYNC_TIMEOUT });
  await prompt(page).getByRole('button', { name: 'Openen' }).click();
  await header(page).getByRole('button', { name: new RegExp(`^${name}`) }).click();
  const panel = page.getByRole('dialog', { name: 'Gespreksinfo' });
  await panel.waitFor();

  const rows = panel.getByRole('region', { name: '2 deelnemers' }).getByRole('listitem');
  assert.equal(await rows.count(), 2);
  assert.match(await rows.nth(0).innerText(), new RegExp(`${ownerView.userId()}[\\s\\S]*Beheer`));
  // The role label is a small pill, not one of the conversation list's square channel buttons.
  const chip = await rows.nth(0).getByText('Beheer').boundingBox();
  assert.ok(chip.height < 30 && chip.width > chip.height, `the "Beheer" label is ${chip.width} × ${chip.height}`);
  assert.match(await rows.nth(1).innerText(), new RegExp(memberView.userId()));
  assert.doesNotMatch(await rows.nth(1).innerText(), /Beheer/);

  const compliance = await panel.getByRole('region', { name: 'Compliance' }).innerText();
  assert.match(compliance, /Archiveringsstatus\s*Actief/);
  assert.match(compliance, /Export\s*Beperkt/);
  assert.match(compliance, /Audit trail\s*Actief/);
  const federation = await panel.getByRole('region', { name: 'Federatie' }).innerText();
  assert.match(federation, /Protocol\s*Matrix/);
  assert.match(federation, /Homeserver\s*velmora\.local/);
  assert.ok(federation.includes(roomId), federation);
  const classification = await panel.getByRole('region', { name: 'Rubricering' }).innerText();
  assert.match(classification, /Departementaal vertrouwelijk/);
  assert.match(classification, /Archivering: Verplicht/);
  assert.match(classification, /Federatie: Geblokkeerd/);
  assert.match(classification, /Bewaartermijn: 3650 dagen/);

  // "Wijzigen" hands over to the change dialog. In a short window its card keeps to 85 % of the
  // height and scrolls its levels, with the buttons in view.
  const viewport = page.viewportSize();
  await page.setViewportSize({ width: viewport.width, height: 420 });
  try {
    await panel.getByRole('button', { name: 'Wijzigen' }).click();
    await panel.waitFor({ state: 'detached' });
    const dialog = page.getByRole('dialog', { name: 'Rubricering instellen' });
    await dialog.waitFor();
    // A higher level adds the warning and the justification field below the levels.
    await dialog.getByRole('radio', { name: 'Stg. Geheim' }).check();
    await dialog.getByText('Let op: u verhoogt de rubricering').waitFor();
    const card = await dialog.boundingBox();
    assert.ok(card.y >= 0 && card.height <= 0.85 * 420 + 1, `the card stands at ${card.y} and is ${card.height} px high`);
    const save = await dialog.getByRole('button', { name: 'Rubricering instellen' }).boundingBox();
    assert.ok(save.y + save.height <= card.y + card.height, 'the save button lies inside the card');
    const justification = dialog.getByLabel('Toelichting (optioneel)');
    await justification.scrollIntoViewIfNeeded();
    const field = await justification.boundingBox();
    assert.ok(field.y >= card.y && field.y + field.height <= card.y + card.height, 'the body scrolls to its last field inside the card');
    await dialog.getByRole('button', { name: 'Annuleren' }).click();
  } finally {
    await page.setViewportSize(viewport);
  }
});
