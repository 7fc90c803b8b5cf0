// e2e-real
// Calls and meetings end to end: two seed users in Chromium, with its fake camera and microphone.
// On the local stack the signalling stub admits a valid call token and then ends the connection with
// its "no media" message, so a joined call ends on the error screen; everything before that is the
// real path. On the real stack the call connects through the LiveKit server.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserJourney } from '../support/journey.mjs';
import { ON_REAL_STACK, realStackCommand } from '../support/real-stack.mjs';
import { waitFor } from '../support/wait.mjs';

const journey = browserJourney();

/** A seed user signed in, with the call state its page writes. */
async function signedIn(username) {
  const user = await journey.signedIn(username);
  const callWrites = [];
  user.page.on('request', (request) => {
    if (request.method() === 'PUT' && request.url().includes('/state/eu.velmora.call/')) callWrites.push(request.postDataJSON());
  });
  return { ...user, callWrites };
}

const GROUP = 'Projectteam Digitale Overheid';
const MEETING_ROOM = 'Wekelijks teamoverleg';
const CLASSIFIED_ROOM = 'Beleidsoverleg Cyberweerbaarheid';
const openRoom = (page, name) => page.locator('.vm-item-main', { hasText: name }).click();
const header = (page) => page.locator('.vm-chats-main header');
/** Opens a conversation and waits until its header shows it. */
async function openedRoom(page, name) {
  await openRoom(page, name);
  await header(page).getByText(name).waitFor();
}
const prompt = (page) => page.getByRole('alertdialog', { name: 'Videovergadering actief' });

/** Opens the pre-join screen from the header, fills a name and joins; ends on the stub's error screen. */
async function joinCall(page) {
  await header(page).getByRole('button', { name: 'Videovergadering starten' }).click();
  await page.getByRole('heading', { name: 'Vergadering deelnemen' }).waitFor();
  await page.locator('.lk-prejoin input#username').fill('Alice');
  await page.locator('.lk-prejoin button.lk-join-button').click();
  await page.getByRole('heading', { name: 'Videovergadering fout' }).waitFor({ timeout: 20_000 });
}

/** The id of the joined room with this name. */
async function roomIdNamed(session, name) {
  const { joined_rooms: rooms } = await journey.stack.matrix(session, 'GET', '/joined_rooms');
  for (const roomId of rooms) {
    const state = await journey.stack.matrix(session, 'GET', `/rooms/${encodeURIComponent(roomId)}/state/m.room.name/`).catch(() => ({}));
    if (state.name === name) return roomId;
  }
  throw new Error(`no joined room named ${name}`);
}

/**
 * Ends the calls of the named rooms as a leaving client would. A call left running rings every member
 * at sign-in, and its prompt would answer a later journey's clicks. Alice made the seed's rooms and may
 * write their state; her API session stands for another device of hers.
 */
async function endCalls(aliceApi, ...names) {
  for (const name of names) {
    await journey.stack.matrix(aliceApi, 'PUT', `/rooms/${encodeURIComponent(await roomIdNamed(aliceApi, name))}/state/eu.velmora.call/`, {
      active: false,
      livekit_room: 'lk-ended',
      server_url: journey.stack.mediaUrl,
      ended_at: new Date().toISOString(),
    });
  }
}

test('a call started by one user is announced to another, who can ignore it, see it end, or join it', {
  skip: ON_REAL_STACK && 'local stack only: relies on its signalling stub ending every call',
}, async () => {
  const alice = await signedIn('alice');
  const bob = await signedIn('bob');
  try {
    await openedRoom(bob.page, MEETING_ROOM);
    await openedRoom(alice.page, GROUP);

    // Cancelling the pre-join screen writes no call state.
    await header(alice.page).getByRole('button', { name: 'Videovergadering starten' }).click();
    await alice.page.getByRole('heading', { name: 'Vergadering deelnemen' }).waitFor();
    await alice.page.getByRole('button', { name: 'Annuleren' }).click();
    await alice.page.getByRole('heading', { name: 'Vergadering deelnemen' }).waitFor({ state: 'detached' });
    assert.deepEqual(alice.callWrites, []);

    // A slow token answer shows the connecting label on the join button.
    await alice.page.route('**/api/livekit/token', async (route) => {
      await new Promise((resolve) => setTimeout(resolve, 1500));
      await route.continue();
    });
    await header(alice.page).getByRole('button', { name: 'Videovergadering starten' }).click();
    await alice.page.locator('.lk-prejoin input#username').fill('Alice');
    await alice.page.locator('.lk-prejoin button.lk-join-button').click();
    await alice.page.locator('.lk-prejoin button.lk-join-button', { hasText: 'Verbinden...' }).waitFor();
    // The stub admitted the token and closed with its own message.
    const errorScreen = alice.page.locator('.vm-call-error');
    await errorScreen.waitFor({ timeout: 20_000 });
    assert.match(await errorScreen.innerText(), /Geen media beschikbaar/);
    await waitFor(() => alice.callWrites.length > 0, { message: 'the call state write', timeout: 10_000 });
    assert.equal(alice.callWrites.length, 1);
    assert.equal(alice.callWrites[0].active, true);
    assert.equal(alice.callWrites[0].server_url, journey.stack.mediaUrl);

    // Bob, reading another room, is told; ignoring keeps him where he was.
    await prompt(bob.page).getByText(GROUP).waitFor({ timeout: 15_000 });
    await prompt(bob.page).getByRole('button', { name: 'Negeren' }).click();
    await prompt(bob.page).waitFor({ state: 'detached' });
    await header(bob.page).getByText(MEETING_ROOM).waitFor();

    // Alice leaves: the room's call turns inactive.
    await alice.page.getByRole('button', { name: 'Sluiten' }).click();
    await errorScreen.waitFor({ state: 'detached' });
    await waitFor(() => alice.callWrites.length > 1, { message: 'the inactive call state write', timeout: 10_000 });
    assert.equal(alice.callWrites.length, 2);
    const { livekit_room: room, server_url: url } = alice.callWrites[0];
    assert.deepEqual(Object.keys(alice.callWrites[1]).sort(), ['active', 'ended_at', 'livekit_room', 'server_url']);
    assert.deepEqual({ ...alice.callWrites[1], ended_at: 'now' }, { active: false, livekit_room: room, server_url: url, ended_at: 'now' });

    // A new call rings again, and disappears when Alice leaves.
    await joinCall(alice.page);
    await prompt(bob.page).waitFor({ timeout: 15_000 });
    await alice.page.getByRole('button', { name: 'Sluiten' }).click();
    await prompt(bob.page).waitFor({ state: 'detached', timeout: 15_000 });

    // Joining opens the call's room and its pre-join screen.
    await joinCall(alice.page);
    await prompt(bob.page).getByRole('button', { name: 'Deelnemen' }).click();
    await header(bob.page).getByText(GROUP).waitFor();
    await bob.page.getByRole('heading', { name: 'Vergadering deelnemen' }).waitFor();
    assert.equal(await prompt(bob.page).count(), 0);
    await bob.page.getByRole('button', { name: 'Annuleren' }).click();
    assert.deepEqual(bob.callWrites, []);

    // A member without a moderator's level starts a call in Alice's group: it rings Alice too.
    await alice.page.getByRole('button', { name: 'Sluiten' }).click();
    await openedRoom(alice.page, MEETING_ROOM);
    await joinCall(bob.page);
    await prompt(alice.page).getByText(GROUP).waitFor({ timeout: 15_000 });
    await bob.page.getByRole('button', { name: 'Sluiten' }).click();
    await prompt(alice.page).waitFor({ state: 'detached', timeout: 15_000 });
  } finally {
    await alice.close();
    await bob.close();
  }
});

test('cancelling while "Verbinden..." records no call and rings no one; accepting a call into an unaccepted ordinal-3 room asks first', async () => {
  // A call left running by an earlier test would ring at sign-in: end it first.
  const aliceApi = await journey.stack.login('alice');
  await endCalls(aliceApi, GROUP);
  const alice = await signedIn('alice');
  const bob = await signedIn('bob');
  try {
    await openedRoom(bob.page, MEETING_ROOM);
    await openedRoom(alice.page, GROUP);

    // The token answer comes only after the pre-join screen has been closed.
    let tokenAnswered;
    const answered = new Promise((resolve) => (tokenAnswered = resolve));
    await alice.page.route('**/api/livekit/token', async (route) => {
      await new Promise((resolve) => setTimeout(resolve, 2000));
      await route.continue();
      tokenAnswered();
    });
    await header(alice.page).getByRole('button', { name: 'Videovergadering starten' }).click();
    await alice.page.locator('.lk-prejoin input#username').fill('Alice');
    await alice.page.locator('.lk-prejoin button.lk-join-button').click();
    await alice.page.locator('.lk-prejoin button.lk-join-button', { hasText: 'Verbinden...' }).waitFor();
    await alice.page.getByRole('button', { name: 'Annuleren' }).click();
    await alice.page.getByRole('heading', { name: 'Vergadering deelnemen' }).waitFor({ state: 'detached' });
    await answered;
    // Long enough for a call view, a state write and bob's prompt to have appeared.
    await alice.page.waitForTimeout(3000);
    assert.equal(await alice.page.locator('.vm-call-overlay').count(), 0, 'no call view reopened');
    assert.deepEqual(alice.callWrites, []);
    assert.equal(await prompt(bob.page).count(), 0, 'bob was not rung');
    await alice.page.unroute('**/api/livekit/token');

    // A call starts in the ordinal-3 room that bob has not opened yet.
    const classified = await roomIdNamed(aliceApi, CLASSIFIED_ROOM);
    await journey.stack.matrix(aliceApi, 'PUT', `/rooms/${encodeURIComponent(classified)}/state/eu.velmora.call/`, {
      active: true,
      livekit_room: 'lk-classified',
      server_url: 'ws://127.0.0.1:8008',
      started_at: new Date().toISOString(),
    });
    await prompt(bob.page).getByText(CLASSIFIED_ROOM).waitFor({ timeout: 15_000 });
    await prompt(bob.page).getByRole('button', { name: 'Deelnemen' }).click();
    const acceptance = bob.page.getByRole('alertdialog', { name: 'Gerubriceerd gesprek' });
    await acceptance.waitFor();
    assert.equal(await bob.page.locator('.vm-call-overlay').count(), 0, 'no call view before the room is accepted');
    await acceptance.getByRole('button', { name: 'Openen' }).click();
    await header(bob.page).getByText(CLASSIFIED_ROOM).waitFor();
    assert.equal(await bob.page.locator('.vm-call-overlay').count(), 0, 'accepting the room does not start the call by itself');
    // The header's join button leads into the call.
    await header(bob.page).getByRole('button', { name: 'Deelnemen' }).click();
    await bob.page.getByRole('heading', { name: 'Vergadering deelnemen' }).waitFor();
    await bob.page.getByRole('button', { name: 'Annuleren' }).click();
    assert.deepEqual(bob.callWrites, []);
  } finally {
    // The call set up above ends here, so that no later journey on a shared stack is rung for it.
    await endCalls(aliceApi, CLASSIFIED_ROOM);
    await alice.close();
    await bob.close();
  }
});

test('a scheduled meeting shows in both users\' banner and panel, exports its calendar file, and is cancelled by its organizer', async () => {
  const alice = await signedIn('alice');
  const bob = await signedIn('bob');
  const title = 'Budget, planning; Q1 kwartaal';
  const tomorrow = new Date(Date.now() + 86_400_000);
  const date = `${tomorrow.getFullYear()}-${String(tomorrow.getMonth() + 1).padStart(2, '0')}-${String(tomorrow.getDate()).padStart(2, '0')}`;
  try {
    for (const user of [alice, bob]) await openRoom(user.page, GROUP);
    await header(alice.page).getByRole('button', { name: 'Vergadering plannen' }).click();
    const dialog = alice.page.getByRole('dialog', { name: 'Vergadering plannen' });
    await dialog.getByLabel('Onderwerp').fill(title);
    await dialog.getByLabel('Datum').fill(date);
    await dialog.getByLabel('Starttijd').fill('09:00');
    await dialog.getByLabel('Eindtijd').fill('10:30');
    await dialog.getByLabel('Beschrijving').fill('Map C:\\stukken');
    await dialog.getByRole('button', { name: 'Vergadering aanmaken' }).click();
    await dialog.waitFor({ state: 'detached' });

    for (const user of [alice, bob]) {
      await header(user.page).getByTitle(title).waitFor({ timeout: 15_000 });
      await header(user.page).getByRole('button', { name: GROUP }).click();
      const panel = user.page.getByRole('dialog', { name: 'Gespreksinfo' });
      await panel.getByText(title).waitFor();
      // Only the organizer may cancel.
      assert.equal(await panel.getByRole('button', { name: 'Vergadering annuleren' }).count(), user === alice ? 1 : 0);
      if (user === bob) await panel.getByRole('button', { name: 'Sluiten' }).first().click();
    }

    const panel = alice.page.getByRole('dialog', { name: 'Gespreksinfo' });
    const [download] = await Promise.all([
      alice.page.waitForEvent('download'),
      panel.getByRole('button', { name: 'Toevoegen aan agenda (.ics)' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), 'Budget__planning__Q1_kwartaal.ics');
    const chunks = [];
    for await (const chunk of await download.createReadStream()) chunks.push(chunk);
    const text = Buffer.concat(chunks).toString('utf8');
    const lines = text.split('\r\n');
    assert.equal(lines.length, 17);
    assert.ok(!text.endsWith('\r\n'));
    assert.equal(lines[0], 'BEGIN:VCALENDAR');
    assert.match(lines[6], /^UID:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}@velmora$/);
    const start = new Date(`${date}T09:00:00`);
    assert.equal(lines[8], `DTSTART:${start.toISOString().slice(0, 19).replace(/[-:]/g, '')}Z`);
    assert.equal(lines[10], 'SUMMARY:Budget\\, planning\\; Q1 kwartaal');
    assert.equal(lines[11], `DESCRIPTION:Map C:\\\\stukken\\n\\nRuimte: ${GROUP}\\nOrganisator: ${lines[12].slice('ORGANIZER;CN='.length).split(':mailto:')[0]}`);
    assert.match(lines[12], /:mailto:noreply@velmora\.local$/);
    assert.equal(lines[13], `LOCATION:Velmora - ${GROUP}`);
    assert.equal(lines[16], 'END:VCALENDAR');

    alice.page.once('dialog', (confirm) => confirm.accept());
    await panel.getByRole('button', { name: 'Vergadering annuleren' }).click();
    for (const user of [alice, bob]) await header(user.page).getByTitle(title).waitFor({ state: 'detached', timeout: 15_000 });
  } finally {
    await alice.close();
    await bob.close();
  }
});

test('a call ringing while a dialog is open leaves the dialog usable and is still answerable', async () => {
  const alice = await signedIn('alice');
  // Bob made the meeting room and may write its state; his API session stands for another device of his.
  const bobApi = await journey.stack.login('bob');
  const meetingRoom = await roomIdNamed(bobApi, MEETING_ROOM);
  const setCall = (active) => journey.stack.matrix(bobApi, 'PUT', `/rooms/${encodeURIComponent(meetingRoom)}/state/eu.velmora.call/`, {
    active,
    livekit_room: 'lk-dialog',
    server_url: journey.stack.mediaUrl,
    ...(active ? { started_at: new Date().toISOString() } : { ended_at: new Date().toISOString() }),
  });
  try {
    // A short window, in which the centred dialog reaches into the band the toast covers.
    await alice.page.setViewportSize({ width: 1280, height: 560 });
    await openedRoom(alice.page, GROUP);
    await header(alice.page).getByRole('button', { name: 'Vergadering plannen' }).click();
    const dialog = alice.page.getByRole('dialog', { name: 'Vergadering plannen' });
    await dialog.getByLabel('Onderwerp').fill('Overleg');

    await setCall(true);
    await prompt(alice.page).getByText(MEETING_ROOM).waitFor({ timeout: 15_000 });
    const card = await dialog.boundingBox();
    const toast = await prompt(alice.page).boundingBox();
    assert.ok(card.y + card.height <= toast.y, `the dialog (bottom ${card.y + card.height}) ends above the toast (top ${toast.y})`);
    // Typing goes on in the dialog, and its own buttons take their clicks.
    assert.equal(await dialog.getByLabel('Onderwerp').evaluate((field) => field === document.activeElement), true);
    await alice.page.keyboard.type(' team');
    assert.equal(await dialog.getByLabel('Onderwerp').inputValue(), 'Overleg team');
    await dialog.getByRole('button', { name: 'Annuleren' }).click({ timeout: 5_000 });
    await dialog.waitFor({ state: 'detached' });
    // The toast stayed answerable the whole time.
    await prompt(alice.page).getByRole('button', { name: 'Negeren' }).click();
    await prompt(alice.page).waitFor({ state: 'detached' });
  } finally {
    await setCall(false).catch(() => {});
    await alice.close();
  }
});

/** The pre-join screen, a name, join; resolves once the conference shows the user's own tile. */
async function joinConference(page, name) {
  await page.getByRole('heading', { name: 'Vergadering deelnemen' }).waitFor();
  await page.locator('.lk-prejoin input#username').fill(name);
  await page.locator('.lk-prejoin button.lk-join-button').click();
  await page.locator('.lk-participant-tile[data-lk-local-participant="true"]').first().waitFor({ timeout: 30_000 });
}

/** Whether the page shows a remote participant's camera with frames arriving. */
function remoteVideoPlays(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('.lk-participant-tile[data-lk-local-participant="false"] video')].some(
      (video) => video.videoWidth > 0 && video.readyState >= 2 && !video.paused,
    ),
  );
}

test('two users in one call see each other\'s video, invite from the panel and leave; a media server that is gone ends on the error screen', {
  skip: !ON_REAL_STACK && 'the local stack carries no media',
}, async () => {
  // Bob would be rung at sign-in for a call an earlier journey left running, and that prompt, not the
  // one for Alice's call, could be the one under the click.
  const aliceApi = await journey.stack.login('alice');
  await endCalls(aliceApi, GROUP, CLASSIFIED_ROOM);
  const alice = await signedIn('alice');
  const bob = await signedIn('bob');
  try {
    await openRoom(bob.page, MEETING_ROOM);
    await openRoom(alice.page, GROUP);
    await header(alice.page).getByRole('button', { name: 'Videovergadering starten' }).click();
    await joinConference(alice.page, 'Alice');

    // Bob is told, joins from the prompt, and both see the other's camera. The prompt is replaced by each
    // newer call, so the click waits until it names Alice's.
    await prompt(bob.page).getByText(GROUP).waitFor({ timeout: 15_000 });
    await prompt(bob.page).getByRole('button', { name: 'Deelnemen' }).click();
    await header(bob.page).getByText(GROUP).waitFor();
    await joinConference(bob.page, 'Bob');
    for (const user of [alice, bob]) {
      await waitFor(() => remoteVideoPlays(user.page), { message: `the other's video at ${user.userId}`, timeout: 30_000 });
    }

    // The invite panel lists the other members and marks the one invited.
    await alice.page.locator('.vm-call-invite-button').click();
    const panel = alice.page.getByRole('dialog', { name: 'Deelnemers uitnodigen' });
    const carolRow = panel.locator('li', { hasText: /carol/i });
    await carolRow.getByRole('button', { name: 'Uitnodigen' }).click();
    await carolRow.getByText('✓').waitFor();
    await panel.getByRole('button', { name: 'Sluiten' }).click();
    const carol = await journey.stack.login('carol');
    const { chunk } = await journey.stack.matrix(carol, 'GET', `/rooms/${encodeURIComponent(journey.stack.demoRooms.group)}/messages?dir=b&limit=5`);
    assert.ok(chunk.some((event) => event.content?.body === "alice nodigt u uit voor de actieve videovergadering. Klik op 'Deelnemen' in de header."));

    // Bob leaves with the control bar: his view closes, and Alice's call goes on without him.
    await bob.page.locator('.lk-disconnect-button').click();
    await bob.page.getByRole('dialog', { name: 'Vergadering deelnemen' }).waitFor({ state: 'detached', timeout: 15_000 });
    await waitFor(() => bob.callWrites.some((write) => write.active === false), { message: 'bob\'s inactive call state' });
    await alice.page.locator('.lk-participant-tile[data-lk-local-participant="false"]').waitFor({ state: 'detached', timeout: 30_000 });

    // The media server goes away: Alice's connection ends after its reconnection attempts, and a new
    // join cannot connect and shows the error screen.
    await realStackCommand('stop-service', 'livekit');
    await alice.page.getByRole('dialog', { name: 'Vergadering deelnemen' }).waitFor({ state: 'detached', timeout: 120_000 });
    await header(bob.page).getByRole('button', { name: /^(Videovergadering starten|Deelnemen)$/ }).first().click();
    await bob.page.getByRole('heading', { name: 'Vergadering deelnemen' }).waitFor();
    await bob.page.locator('.lk-prejoin input#username').fill('Bob');
    await bob.page.locator('.lk-prejoin button.lk-join-button').click();
    await bob.page.getByRole('heading', { name: 'Videovergadering fout' }).waitFor({ timeout: 60_000 });
  } finally {
    await realStackCommand('start-service', 'livekit').catch(() => {});
    await alice.close();
    await bob.close();
    // Bob's last join recorded the call as running before it failed to connect, and a failure part way
    // leaves Alice's running: either would ring the next journeys' users.
    await endCalls(aliceApi, GROUP);
  }
});
