// The real matrix-js-sdk (no crypto) against the local stack's homeserver: two users go through
// what the desktop client does — rooms, invites, messages through sync, edits, reactions,
// redactions, paging back to the start, typing, read receipts, m.direct, profiles and media.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as sdk from 'matrix-js-sdk';
import { logger } from 'matrix-js-sdk/lib/logger.js';
import { startStack } from '../support/stack.mjs';

logger.setLevel('error');

const WAIT = 10_000;
let stack;
let alice;
let bob;
const clients = [];

/** Resolves with the arguments of the first `event` from `emitter` that satisfies `match`. */
function next(emitter, event, match = () => true, what = event) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      emitter.off(event, listener);
      reject(new Error(`timed out waiting for ${what}`));
    }, WAIT);
    function listener(...args) {
      if (!match(...args)) return;
      clearTimeout(timer);
      emitter.off(event, listener);
      resolve(args);
    }
    emitter.on(event, listener);
  });
}

/** Waits until `check()` is truthy, re-checking whenever the client reports anything. */
async function until(check, what) {
  const deadline = Date.now() + WAIT;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

async function startClient(username, { initialSyncLimit = 50, autoJoin = true } = {}) {
  const session = await stack.login(username);
  const client = sdk.createClient({
    baseUrl: stack.url,
    accessToken: session.accessToken,
    userId: session.userId,
    deviceId: session.deviceId,
  });
  clients.push(client);
  if (autoJoin) {
    // As the desktop client does: every invitation is accepted.
    client.on(sdk.RoomMemberEvent.Membership, (_event, member) => {
      if (member.userId === session.userId && member.membership === 'invite') client.joinRoom(member.roomId).catch(() => {});
    });
  }
  const prepared = next(client, sdk.ClientEvent.Sync, (state) => state === 'PREPARED', `${username} first sync`);
  await client.startClient({ initialSyncLimit });
  await prepared;
  return client;
}

const membership = (client, roomId) => client.getRoom(roomId)?.getMyMembership();
const timelineEvents = (client, roomId) => client.getRoom(roomId)?.getLiveTimeline().getEvents() ?? [];
const findEvent = (client, roomId, eventId) => timelineEvents(client, roomId).find((e) => e.getId() === eventId);

/** A room of alice's that bob has joined (through the auto-join). */
async function sharedRoom(name, extra = {}) {
  const { room_id: roomId } = await alice.createRoom({ name, preset: 'private_chat', invite: [bob.getUserId()], ...extra });
  await until(() => membership(bob, roomId) === 'join', `bob in ${name}`);
  await until(() => alice.getRoom(roomId)?.getMember(bob.getUserId())?.membership === 'join', `alice sees bob in ${name}`);
  return roomId;
}

before(async () => {
  stack = await startStack();
  alice = await startClient('alice');
  bob = await startClient('bob');
});

after(async () => {
  for (const client of clients) client.stopClient();
  await stack?.stop();
});

test('a room created with an invite is joined automatically and messages, edits, reactions and redactions reach the other user', async () => {
  const roomId = await sharedRoom('Conformance');
  assert.equal(alice.getRoom(roomId).name, 'Conformance');
  assert.equal(bob.getRoom(roomId).name, 'Conformance');

  const { event_id: messageId } = await alice.sendMessage(roomId, { msgtype: 'm.text', body: 'Hallo Bob' });
  const received = await until(() => findEvent(bob, roomId, messageId), 'the message at bob');
  assert.equal(received.getContent().body, 'Hallo Bob');
  assert.equal(received.getSender(), alice.getUserId());

  // An edit in the shape the client sends it, through the direct send path.
  const { event_id: editId } = await alice.sendEvent(roomId, 'm.room.message', {
    'm.new_content': { msgtype: 'm.text', body: 'Hallo Bob!' },
    'm.relates_to': { rel_type: 'm.replace', event_id: messageId },
    msgtype: 'm.text',
    body: '* Hallo Bob!',
  });
  await until(() => findEvent(bob, roomId, editId), 'the edit at bob');
  await until(() => findEvent(bob, roomId, messageId).replacingEvent()?.getId() === editId, 'the edit applied at bob');
  assert.equal(findEvent(bob, roomId, messageId).getContent().body, 'Hallo Bob!');

  const { event_id: reactionId } = await bob.sendEvent(roomId, 'm.reaction', {
    'm.relates_to': { rel_type: 'm.annotation', event_id: messageId, key: '👍' },
  });
  const reaction = await until(() => findEvent(alice, roomId, reactionId), 'the reaction at alice');
  assert.equal(reaction.getRelation().key, '👍');

  // Bob takes his reaction back; alice's copy loses its content.
  await bob.redactEvent(roomId, reactionId);
  await until(() => findEvent(alice, roomId, reactionId)?.isRedacted(), 'the redaction at alice');
  assert.deepEqual(findEvent(alice, roomId, reactionId).getContent(), {});

  // Redacting someone else's message needs the redact level: bob (0) may not, alice (100) may.
  await assert.rejects(bob.redactEvent(roomId, messageId), (e) => e.errcode === 'M_FORBIDDEN' && e.httpStatus === 403);
  await alice.redactEvent(roomId, messageId);
  await until(() => findEvent(bob, roomId, messageId)?.isRedacted(), 'the redacted message at bob');
});

test('a sparse client pages back to the start of the room and then stops', async () => {
  const roomId = await sharedRoom('Geschiedenis');
  const bodies = [];
  for (let i = 0; i < 30; i += 1) bodies.push(`bericht ${i}`);
  for (const body of bodies) await alice.sendEvent(roomId, 'm.room.message', { msgtype: 'm.text', body });
  await until(() => timelineEvents(bob, roomId).some((e) => e.getContent().body === 'bericht 29'), 'the last message at bob');

  const reader = await startClient('bob', { initialSyncLimit: 5 });
  const room = reader.getRoom(roomId);
  const timeline = room.getLiveTimeline();
  assert.ok(timeline.getEvents().length <= 5);
  let pages = 0;
  while (await reader.paginateEventTimeline(timeline, { backwards: true, limit: 8 })) {
    pages += 1;
    assert.ok(pages < 50, 'pagination must end');
  }
  const events = timeline.getEvents();
  assert.equal(events[0].getType(), 'm.room.create', 'the first event of the room is reached');
  assert.deepEqual(
    events.filter((e) => e.getType() === 'm.room.message').map((e) => e.getContent().body),
    bodies,
  );
  // At the start there is no token left, so the SDK asks no more.
  assert.equal(timeline.getPaginationToken(sdk.EventTimeline.BACKWARDS), null);
  reader.stopClient();
});

test('typing notices come and go, and a read receipt brings the unread count to 0', async () => {
  const roomId = await sharedRoom('Typen en lezen');
  const typing = next(alice, sdk.RoomMemberEvent.Typing, (_e, m) => m.roomId === roomId && m.userId === bob.getUserId() && m.typing, 'bob typing');
  await bob.sendTyping(roomId, true, 20_000);
  await typing;
  const stopped = next(alice, sdk.RoomMemberEvent.Typing, (_e, m) => m.roomId === roomId && m.userId === bob.getUserId() && !m.typing, 'bob stopped typing');
  await bob.sendTyping(roomId, false);
  await stopped;

  for (const body of ['één', 'twee', 'drie']) await alice.sendEvent(roomId, 'm.room.message', { msgtype: 'm.text', body });
  const room = () => bob.getRoom(roomId);
  await until(() => room().getUnreadNotificationCount(sdk.NotificationCountType.Total) === 3, 'three unread at bob');
  const last = room().getLiveTimeline().getEvents().at(-1);
  await bob.sendReadReceipt(last);
  await until(() => room().getUnreadNotificationCount(sdk.NotificationCountType.Total) === 0, 'no unread after reading');
  // Alice sees where bob has read.
  await until(() => alice.getRoom(roomId).getEventReadUpTo(bob.getUserId()) === last.getId(), 'bob’s receipt at alice');
});

test('a direct chat is recorded in m.direct and a profile change reaches the other member', async () => {
  const { room_id: roomId } = await alice.createRoom({ preset: 'trusted_private_chat', is_direct: true, invite: [bob.getUserId()] });
  const direct = { ...(alice.getAccountData('m.direct')?.getContent() ?? {}) };
  direct[bob.getUserId()] = [...(direct[bob.getUserId()] ?? []), roomId];
  await alice.setAccountData('m.direct', direct);
  await until(() => alice.getAccountData('m.direct')?.getContent()[bob.getUserId()]?.includes(roomId), 'm.direct at alice');
  await until(() => membership(bob, roomId) === 'join', 'bob in the direct chat');
  // The invite carried is_direct, as the SDK expects for direct chats.
  const invite = bob.getRoom(roomId).currentState.getStateEvents('m.room.member', bob.getUserId());
  assert.equal(invite.getPrevContent().is_direct, true);

  await bob.setDisplayName('Bob de Bouwer');
  await until(() => alice.getRoom(roomId).getMember(bob.getUserId())?.name === 'Bob de Bouwer', 'the new name at alice');
  assert.equal((await alice.getProfileInfo(bob.getUserId())).displayname, 'Bob de Bouwer');
});

test('a power level below the state level is refused with both levels in the message', async () => {
  const roomId = await sharedRoom('Rubricering');
  await assert.rejects(
    bob.sendStateEvent(roomId, 'eu.velmora.classification', { level: 'DEPV' }, ''),
    (e) => e.errcode === 'M_FORBIDDEN' && /user_level \(0\) < send_level \(50\)/.test(e.data.error),
  );
  await alice.sendStateEvent(roomId, 'eu.velmora.classification', { level: 'DEPV', levelLabel: 'Departementaal vertrouwelijk' }, '');
  await until(
    () => bob.getRoom(roomId).currentState.getStateEvents('eu.velmora.classification', '')?.getContent().level === 'DEPV',
    'the classification at bob',
  );
});

test('the user directory finds local users and a logged-out token is dead', async () => {
  const { results } = await alice.searchUserDirectory({ term: 'car' });
  assert.deepEqual(results.map((r) => r.user_id), ['@carol:velmora.local']);

  const extra = await startClient('carol');
  await extra.logout(true);
  await assert.rejects(extra.whoami(), (e) => e.errcode === 'M_UNKNOWN_TOKEN' && e.httpStatus === 401);
});

test('media uploaded by one user can be downloaded by another with the content type kept', async () => {
  const bytes = Buffer.from('Velmora conformance file\n');
  const { content_uri: uri } = await alice.uploadContent(bytes, { name: 'notitie.txt', type: 'text/plain' });
  assert.match(uri, /^mxc:\/\/velmora\.local\//);
  const url = bob.mxcUrlToHttp(uri, undefined, undefined, undefined, false, true, true);
  const response = await fetch(url, { headers: { Authorization: `Bearer ${bob.getAccessToken()}` } });
  assert.equal(response.status, 200);
  assert.match(response.headers.get('content-type'), /^text\/plain/);
  assert.deepEqual(Buffer.from(await response.arrayBuffer()), bytes);
});
