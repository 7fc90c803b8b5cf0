import { afterEach, describe, expect, it, vi } from 'vitest';
import { MatrixRTCSession } from 'matrix-js-sdk/lib/matrixrtc/MatrixRTCSession';
import { FakeHomeserver, joinedRoom, matrixError, member, message, stateEvent } from './testing/fakeHomeserver';
import { ALICE, BOB, CAROL, signedIn, type TestSession } from './testing/session';
import { getJoinedMembers, loadRoomMembers, roomMembersLoaded } from './people';
import { startSync, UNUSED_ROOM_STATE } from './session';
import { createChatSession, forgetChatSession } from '../auth/session';
import { useAppStore } from '../store';

let session: TestSession;
afterEach(() => {
  session?.end();
  vi.restoreAllMocks();
});

const ROOM = '!room:velmora.local';
// A room with a call member in its state: what would give the SDK a MatrixRTC session to keep.
const callRoom = joinedRoom({
  state: [member(ALICE, 'join', 'Alice'), member(BOB, 'join', 'Bob'), stateEvent('org.matrix.msc3401.call.member', `_${BOB}_DEV`, {})],
  timeline: [message('Hallo')],
});

describe('the first sync', () => {
  it('asks for one timeline event per room and none of the state left unused; the syncs after it use the stored filter', async () => {
    session = await signedIn({ rooms: { join: { [ROOM]: callRoom } } });
    await session.sync({});
    const filters = session.server.requests.filter((r) => r.path === '/_matrix/client/v3/sync').map((r) => r.url.searchParams.get('filter'));
    const first = JSON.parse(filters[0] ?? '{}');
    expect(first.room.timeline.limit).toBe(1);
    expect(first.room.state).toEqual({ not_types: UNUSED_ROOM_STATE, lazy_load_members: true });
    const [stored] = session.server.requestsTo('POST', /\/filter$/);
    expect(stored.body).toEqual({ room: { state: { not_types: UNUSED_ROOM_STATE, lazy_load_members: true } } });
    expect(filters.slice(1).length).toBeGreaterThan(0);
    for (const later of filters.slice(1)) expect(later).toBe('f1');
    // The room's members and last message came in: the list and the conversation read them from there.
    const room = session.client.getRoom(ROOM)!;
    expect(room.getJoinedMembers().map((m) => m.userId).sort()).toEqual([ALICE, BOB]);
    expect(room.getLiveTimeline().getEvents().at(-1)?.getContent().body).toBe('Hallo');
  });

  it('holds only the members the sync sent until the whole list is asked for, once, and again after a failure', async () => {
    // As a lazy-loading server sends it: the user and the sender of the last message.
    session = await signedIn({
      rooms: { join: { [ROOM]: joinedRoom({ state: [member(ALICE, 'join', 'Alice'), member(BOB, 'join', 'Bob')], timeline: [message('Hallo')] }) } },
    });
    const joined = () => getJoinedMembers(ROOM).map((m) => m.displayName).sort();
    expect(joined()).toEqual(['Alice', 'Bob']);
    expect(roomMembersLoaded(ROOM)).toBe(false);

    session.server.on('GET', /\/members$/, () => matrixError(500, 'M_UNKNOWN', 'Storing'));
    expect(await loadRoomMembers(ROOM)).toBe(false);
    const everyone = { chunk: [member(ALICE, 'join', 'Alice'), member(BOB, 'join', 'Bob'), member(CAROL, 'join', 'Carol')] };
    session.server.on('GET', /\/members$/, everyone);
    expect(await loadRoomMembers(ROOM)).toBe(true);
    expect(await loadRoomMembers(ROOM)).toBe(true);
    expect(joined()).toEqual(['Alice', 'Bob', 'Carol']);
    expect(roomMembersLoaded(ROOM)).toBe(true);
    const asked = session.server.requestsTo('GET', /\/members$/);
    expect(asked).toHaveLength(2);
    expect(asked[1].url.searchParams.get('not_membership')).toBe('leave');
    expect(await loadRoomMembers('!unknown:velmora.local')).toBe(false);
  });

  it('a client that cannot start leaves the sync state at "error", not loading for ever', async () => {
    const server = new FakeHomeserver().install();
    try {
      const client = createChatSession(ALICE, 'token-1', 'DEVICE1');
      vi.spyOn(client, 'startClient').mockRejectedValue(new Error('storage unavailable'));
      await expect(startSync()).rejects.toThrow('storage unavailable');
      expect(useAppStore.getState().syncState).toBe('error');
    } finally {
      forgetChatSession();
      server.uninstall();
    }
  });

  it('builds no MatrixRTC session per room (calls run through their own state)', async () => {
    const perRoom = vi.spyOn(MatrixRTCSession, 'roomSessionForRoom');
    session = await signedIn({ rooms: { join: { [ROOM]: callRoom } } });
    await session.sync({ rooms: { join: { [ROOM]: joinedRoom({ timeline: [stateEvent('m.room.topic', '', { topic: 'Overleg' })] }) } } });
    expect(session.client.isInitialSyncComplete()).toBe(true);
    expect(perRoom).not.toHaveBeenCalled();
  });
});
