// e2e-real
// The Matrix layer end to end: two users signed in through the identity provider in Debian's
// Chromium, each on the harness page that runs the front end's real sign-in sequence, store and
// Matrix layer against the local stack and the real one. The tests read each user's store.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from '../support/wait.mjs';
import { startStack } from '../support/stack.mjs';
import { ON_REAL_STACK, realStackCommand } from '../support/real-stack.mjs';
import { launchBrowser, openPage, serveFrontend, submitLoginForm, WEB_ORIGIN } from '../support/web.mjs';

const repo = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const harnessDir = join(repo, 'build/e2e-matrix');
let dataDir;
let stackOptions;
let stack;
let web;
let browser;
let alice;
let bob;

async function openAs(username) {
  const { context, page, consoleLines } = await openPage(browser);
  await page.goto(`${WEB_ORIGIN}/`);
  await page.waitForURL((url) => !url.href.startsWith(WEB_ORIGIN), { timeout: 30_000 });
  await submitLoginForm(page, username, stack.password);
  await page.waitForURL((url) => url.href.startsWith(WEB_ORIGIN), { timeout: 30_000 });
  await page.waitForFunction(() => window.velmora?.ready && window.velmora.store.getState().syncState === 'syncing', null, { timeout: 30_000 });
  const userId = await page.evaluate(() => window.velmora.store.getState().userId);
  const logged = (prefix) => consoleLines.filter((line) => line.text.startsWith(prefix)).map((line) => line.text);
  return { context, page, consoleLines, userId, logged };
}

/** The user's conversation list as the store holds it. */
function rooms(user) {
  return user.page.evaluate(() =>
    window.velmora.store.getState().rooms.map((r) => ({ roomId: r.roomId, name: r.name, lastMessage: r.lastMessage ?? null, hasLastMessage: 'lastMessage' in r })),
  );
}

function waitForStore(user, predicate, arg, timeout = 30_000) {
  return user.page.waitForFunction(predicate, arg, { timeout, polling: 100 });
}

function call(user, operation, ...args) {
  return user.page.evaluate(([name, list]) => window.velmora.matrix[name](...list), [operation, args]);
}

before(async () => {
  execFileSync('npx', ['vite', 'build', '--logLevel', 'warn', '--config', 'e2e/matrix/vite.config.ts'], { cwd: repo, stdio: 'inherit' });
  dataDir = await mkdtemp(join(tmpdir(), 'velmora-e2e-matrix-'));
  // A data file instead of memory, so that a restarted stack knows the same sessions and rooms.
  stackOptions = { dataFile: join(dataDir, 'stack.sqlite') };
  stack = await startStack(stackOptions);
  stackOptions.password = stack.password;
  // The harness at the e2e origin, which the identity provider accepts as a return address.
  web = await serveFrontend({ root: harnessDir });
  browser = await launchBrowser();
  alice = await openAs('alice');
  bob = await openAs('bob');
});

after(async () => {
  await browser?.close();
  await web?.close();
  await stack?.stop();
  if (dataDir) await rm(dataDir, { recursive: true, force: true });
});

let sharedRoom;

test('sliding sync where the homeserver serves it (Synapse), classic sync on the local stack', () => {
  const kind = ON_REAL_STACK ? '[Velmora] Sliding sync' : '[Velmora] Classic sync';
  for (const user of [alice, bob]) assert.deepEqual([...user.logged('[Velmora] Sliding sync'), ...user.logged('[Velmora] Classic sync')], [kind]);
});

test('an invitation is joined without asking, and a message of one user reaches the other\'s list', async () => {
  sharedRoom = await call(alice, 'createRoom', 'E2E overleg');
  await call(alice, 'inviteUser', sharedRoom, bob.userId);
  await waitForStore(bob, (roomId) => window.velmora.store.getState().rooms.some((r) => r.roomId === roomId), sharedRoom);
  await waitFor(() => bob.logged('[Velmora] Auto-joining new invite:').some((line) => line.includes(sharedRoom)), { message: 'the auto-join log line', timeout: 10_000 });

  await call(bob, 'sendMessage', sharedRoom, 'Hallo Alice');
  await waitForStore(alice, (roomId) => {
    const [top] = window.velmora.store.getState().rooms;
    return top?.roomId === roomId && top.lastMessage === 'Hallo Alice';
  }, sharedRoom);
  const notifications = await alice.page.evaluate(() => window.velmora.store.getState().notifications);
  const bobName = await alice.page.evaluate(
    ([roomId, userId]) => window.velmora.currentMatrixClient().getRoom(roomId).getMember(userId).events.member.getContent().displayname ?? 'bob',
    [sharedRoom, bob.userId],
  );
  // The demo seed's own recent messages may have notified too; only this room's matter here.
  assert.deepEqual(
    notifications
      .filter((n) => n.roomId === sharedRoom)
      .map(({ type, roomId, roomName, senderName, preview }) => ({ type, roomId, roomName, senderName, preview })),
    [{ type: 'message', roomId: sharedRoom, roomName: 'E2E overleg', senderName: bobName, preview: 'Hallo Alice' }],
  );
});

test('a reaction moves its room to the top and leaves lastMessage absent', async () => {
  const newer = await call(alice, 'createRoom', 'E2E nieuwer');
  await call(alice, 'sendMessage', newer, 'eerst hier');
  await waitForStore(alice, (roomId) => window.velmora.store.getState().rooms[0]?.roomId === roomId, newer);

  const messageId = await bob.page.evaluate((roomId) => {
    const events = window.velmora.currentMatrixClient().getRoom(roomId).getLiveTimeline().getEvents();
    return events.filter((e) => e.getContent().body === 'Hallo Alice').at(-1).getId();
  }, sharedRoom);
  await call(bob, 'sendReaction', sharedRoom, messageId, '👍');

  await waitForStore(alice, (roomId) => window.velmora.store.getState().rooms[0]?.roomId === roomId, sharedRoom);
  const [top] = await rooms(alice);
  assert.equal(top.hasLastMessage, false);
});

test('presence, typing, unread counts and a room left reach the list as they happen', async () => {
  await waitForStore(alice, (userId) => window.velmora.store.getState().presence[userId] === 'online', bob.userId);

  await call(bob, 'sendTypingNotice', sharedRoom, true);
  await waitForStore(alice, (roomId) => window.velmora.store.getState().typingUsers[roomId]?.length === 1, sharedRoom);
  await call(bob, 'sendTypingNotice', sharedRoom, false);
  await waitForStore(alice, (roomId) => window.velmora.store.getState().typingUsers[roomId]?.length === 0, sharedRoom);

  await call(bob, 'sendMessage', sharedRoom, 'een');
  await call(bob, 'sendMessage', sharedRoom, 'twee');
  await waitForStore(alice, (roomId) => {
    const room = window.velmora.store.getState().rooms.find((r) => r.roomId === roomId);
    return room?.lastMessage === 'twee' && room.unreadCount >= 2;
  }, sharedRoom);
  await call(alice, 'sendReadMarker', sharedRoom);
  await waitForStore(alice, (roomId) => window.velmora.store.getState().rooms.find((r) => r.roomId === roomId)?.unreadCount === 0, sharedRoom);

  const parting = await call(alice, 'createRoom', 'E2E afscheid');
  await call(alice, 'inviteUser', parting, bob.userId);
  await waitForStore(bob, (roomId) => window.velmora.store.getState().rooms.some((r) => r.roomId === roomId && r.memberCount === 2), parting);
  await call(bob, 'deleteRoom', parting);
  await waitForStore(bob, (roomId) => !window.velmora.store.getState().rooms.some((r) => r.roomId === roomId), parting);
  await waitForStore(alice, (roomId) => window.velmora.store.getState().rooms.find((r) => r.roomId === roomId)?.memberCount === 1, parting);
});

test('an expired Matrix token is renewed through the identity provider without losing the list', async () => {
  const before = await rooms(alice);
  const deviceBefore = await alice.page.evaluate(() => window.velmora.currentMatrixClient().getDeviceId());
  const mark = await alice.page.evaluate(() => window.velmora.listSizes.length);

  // A second session of alice's expires every other device: the one the browser holds.
  const aliceApi = await stack.login('alice');
  await stack.expireToken(aliceApi, { otherDevices: true });
  // A new message ends alice's pending long poll, so the next request meets the expired token.
  await call(bob, 'sendMessage', sharedRoom, 'wek de sync');

  await waitForStore(alice, (device) => window.velmora.currentMatrixClient()?.getDeviceId() !== device, deviceBefore);
  // Console lines reach the test a moment after the page wrote them.
  const renewed = () => alice.logged('[Velmora] Matrix token auto-refreshed successfully').length;
  await waitFor(() => renewed() > 0, { message: 'the renewal log line', timeout: 10_000 });
  assert.equal(renewed(), 1);
  await waitForStore(alice, () => window.velmora.store.getState().syncState === 'syncing');

  const sizes = await alice.page.evaluate((from) => window.velmora.listSizes.slice(from), mark);
  assert.ok(!sizes.includes(0), `the list went blank on the way: ${sizes}`);
  assert.deepEqual((await rooms(alice)).map((r) => r.roomId).sort(), before.map((r) => r.roomId).sort());

  // The listener serves the new client: a later message still reaches the list.
  await call(bob, 'sendMessage', sharedRoom, 'na de vernieuwing');
  await waitForStore(alice, () => window.velmora.store.getState().rooms[0]?.lastMessage === 'na de vernieuwing');
});

test('a homeserver that goes away shows as a sync error until the sync recovers with it', {
  skip: !ON_REAL_STACK && 'real stack only: the local stack has its own test below',
}, async () => {
  await realStackCommand('stop-service', 'synapse');
  try {
    await waitForStore(alice, () => window.velmora.store.getState().syncState === 'error', null, 60_000);
    assert.ok(alice.logged('[Velmora] Network error — the sliding sync retries every 5 s').length >= 1);
  } finally {
    await realStackCommand('start-service', 'synapse');
  }
  await waitForStore(alice, () => window.velmora.store.getState().syncState === 'syncing', null, 60_000);
  await call(bob, 'sendMessage', sharedRoom, 'weer terug');
  await waitForStore(alice, () => window.velmora.store.getState().rooms[0]?.lastMessage === 'weer terug');
});

test('a stack that goes away is retried after 1, 2, ... seconds and the sync recovers when it is back', {
  skip: ON_REAL_STACK && 'local stack only: restarts the stack from its data file',
}, async () => {
  await stack.stop();
  await waitForStore(alice, () => window.velmora.store.getState().syncState === 'error', null, 60_000);
  const retryLines = () => alice.logged('[Velmora] Network error — retry');
  const deadline = Date.now() + 60_000;
  while (retryLines().length < 2 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 200));
  assert.deepEqual(retryLines().slice(0, 2), ['[Velmora] Network error — retry 1/5 in 1000ms', '[Velmora] Network error — retry 2/5 in 2000ms']);
  assert.ok(alice.logged('[Velmora] Retrying sync...').length >= 1);

  stack = await startStack(stackOptions);
  await waitForStore(alice, () => window.velmora.store.getState().syncState === 'syncing', null, 60_000);
  await call(bob, 'sendMessage', sharedRoom, 'weer terug');
  await waitForStore(alice, () => window.velmora.store.getState().rooms[0]?.lastMessage === 'weer terug');
});
