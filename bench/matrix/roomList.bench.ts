// Conversation model at scale: one list rebuild over 2,000 joined rooms of 50 events each, 300
// direct chats in m.direct and 20 bridge rooms, in the real Matrix client fed by one initial sync.
// The baseline, measured in the same run, only reads each joined room's name and last event: the
// least any rebuild has to touch. The burst check sends 500 new events in one sync through the
// listener and counts the rebuilds.
// Run: npx vitest bench --run --config bench/matrix/vitest.config.ts
import { bench, describe } from 'vitest';
import { ClientEvent, RoomEvent } from 'matrix-js-sdk';
import { useAppStore } from '../../frontend/store';
import { refreshRoomList } from '../../frontend/matrix/roomList';
import { markAllRoomsChanged } from '../../frontend/matrix/roomChanges';
import { startSyncListener, stopSyncListener } from '../../frontend/matrix/syncListener';
import { ALICE, signedIn } from '../../frontend/matrix/testing/session';
import { joinedRoom, member, message, stateEvent, timelineEvent } from '../../frontend/matrix/testing/fakeHomeserver';

const ROOMS = 2000;
const EVENTS = 50;
const DIRECT = 300;
const BRIDGED = 20;
const BURST = 500;

const roomId = (i: number) => `!room${i}:velmora.local`;
const user = (i: number) => `@user${i}:velmora.local`;

function syntheticAccount() {
  const join: Record<string, object> = {};
  const direct: Record<string, string[]> = {};
  const start = Date.now() - 86_400_000;
  for (let i = 0; i < ROOMS; i += 1) {
    const isDirect = i < DIRECT;
    const people = isDirect ? [user(i)] : [user(i), user(i + 1), user(i + 2), user(i + 3)];
    if (isDirect) direct[user(i)] = [roomId(i)];
    const state = [member(ALICE, 'join', 'Alice'), ...people.map((p) => member(p, 'join', `Gebruiker ${p.slice(5, -14)}`))];
    if (!isDirect) state.push(stateEvent('m.room.name', '', { name: `Project ${i}` }), stateEvent('m.room.topic', '', { topic: 'Overleg' }));
    const timeline = [];
    for (let e = 0; e < EVENTS; e += 1) {
      const options = { sender: people[e % people.length], ts: start + i * 1000 + e, age: 3_600_000 };
      timeline.push(e === EVENTS - 1 && i % 7 === 0
        ? timelineEvent('m.reaction', { 'm.relates_to': { rel_type: 'm.annotation', event_id: '$x', key: '👍' } }, options)
        : message(`Bericht ${e} in kamer ${i}`, options));
    }
    join[roomId(i)] = joinedRoom({ state, timeline, unread: i % 5 });
  }
  return { account_data: { events: [{ type: 'm.direct', content: direct }] }, rooms: { join } };
}

const quiet = () => undefined;
const print = console.log.bind(console);
console.info = quiet;
console.warn = quiet;

const setupStart = performance.now();
const session = await signedIn(syntheticAccount(), {
  beforeSync: (server) => {
    server.on('GET', /^\/api\/bridges$/, [{ id: 'b1', type: 'WhatsApp', name: 'WA', status: 'Active' }]);
    server.on('GET', /^\/api\/bridges\/b1\/rooms$/, Array.from({ length: BRIDGED }, (_, i) => ({
      roomId: roomId(DIRECT + i), bridgeId: 'b1', externalPlatform: 'WhatsApp', externalContactId: `+316${i}`, externalDisplayName: null,
    })));
  },
});
print(`setup: initial sync of ${ROOMS} rooms × ${EVENTS} events processed in ${Math.round(performance.now() - setupStart)} ms`);
await refreshRoomList();
const listed = useAppStore.getState().rooms;
print(`list: ${listed.length} rooms, ${listed.filter((r) => r.isDirect).length} direct, ${listed.filter((r) => r.bridgeInfo).length} bridged`);

// Burst: 500 new events, spread over 500 rooms, arriving in one sync while the listener is bound.
{
  let rebuilds = 0;
  const unsubscribe = useAppStore.subscribe((state, previous) => {
    if (state.rooms !== previous.rooms) rebuilds += 1;
  });
  startSyncListener();
  const join: Record<string, object> = {};
  for (let i = 0; i < BURST; i += 1) join[roomId(i * 4)] = joinedRoom({ timeline: [message(`nieuw ${i}`, { sender: user(i * 4 + 1) })] });
  const synced = new Promise<void>((resolve) => session.client.once(ClientEvent.Sync, () => resolve()));
  session.server.pushSync({ rooms: { join } });
  await synced;
  await new Promise((resolve) => setTimeout(resolve, 600));
  print(`burst: ${BURST} events in one sync → ${rebuilds} list rebuild(s) within 600 ms`);
  unsubscribe();
  stopSyncListener();
}

// Medians of interleaved rounds, so that both sides see the same load on the shared machine.
function readNameAndLastEvent(): void {
  let touched = 0;
  for (const room of session.client.getRooms()) {
    if (room.getMyMembership() !== 'join') continue;
    const events = room.getLiveTimeline().getEvents();
    touched += room.name.length + (events[events.length - 1]?.getTs() ?? 0);
  }
  if (touched === 0) throw new Error('nothing read');
}

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
{
  const ROUNDS = 41;
  const baseline: number[] = [];
  const rebuild: number[] = [];
  const oneRoom: number[] = [];
  const rooms = session.client.getRooms();
  for (let round = 0; round < ROUNDS; round += 1) {
    let start = performance.now();
    readNameAndLastEvent();
    baseline.push(performance.now() - start);
    // Every room read again: the first build of a client, or after an m.direct change.
    markAllRoomsChanged(session.client);
    start = performance.now();
    await refreshRoomList();
    rebuild.push(performance.now() - start);
    // The usual case of a sync: one room reported as changed.
    session.client.emit(RoomEvent.Name, rooms[(round * 37) % rooms.length]);
    start = performance.now();
    await refreshRoomList();
    oneRoom.push(performance.now() - start);
  }
  const b = median(baseline);
  const r = median(rebuild);
  const o = median(oneRoom);
  print(`whole rebuild (refreshRoomList, ${ROUNDS} rounds): median ${r.toFixed(2)} ms (min ${Math.min(...rebuild).toFixed(2)}); baseline median ${b.toFixed(2)} ms (min ${Math.min(...baseline).toFixed(2)}); ratio of medians ${(r / b).toFixed(1)}`);
  print(`update after one changed room: median ${o.toFixed(2)} ms (min ${Math.min(...oneRoom).toFixed(2)}); ratio to the baseline ${(o / b).toFixed(2)}`);
}

describe(`conversation list, ${ROOMS} rooms × ${EVENTS} events`, () => {
  bench('baseline: name and last event of every joined room', readNameAndLastEvent);

  bench('refreshRoomList, every room read again: summaries, order, bridge info, store', async () => {
    markAllRoomsChanged(session.client);
    await refreshRoomList();
  });

  let round = 0;
  const rooms = session.client.getRooms();
  bench('refreshRoomList after one changed room', async () => {
    session.client.emit(RoomEvent.Name, rooms[(round++ * 37) % rooms.length]);
    await refreshRoomList();
  });
});
