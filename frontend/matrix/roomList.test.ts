import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SyncState } from 'matrix-js-sdk';
import { useAppStore } from '../store';
import {
  directAccountData,
  joinedRoom,
  json,
  member,
  message,
  stateEvent,
  timelineEvent,
} from './testing/fakeHomeserver';
import { ALICE, BOB, CAROL, signedIn, type TestSession } from './testing/session';
import {
  bridgeRoomCache,
  buildRoomList,
  clearBridgeRoomCache,
  invalidateBridgeRoomCache,
  refreshRoomList,
  scheduleRoomListRefresh,
} from './roomList';
import { readRoomClassification } from '../classification/roomClassification';
import { setDebugLogging } from './client';
import { registerRoomStateReaders, resetRoomStateReaders } from './roomReaders';
import { loadRoomMembers } from './people';

let session: TestSession;
beforeEach(() => {
  clearBridgeRoomCache();
  useAppStore.setState({ rooms: [] });
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
});
afterEach(() => {
  session?.end();
  resetRoomStateReaders();
  vi.restoreAllMocks();
});

const ROOM = '!r:velmora.local';
const DAVE = '@dave:velmora.local';

async function summaryOf(room: object, extra: object = {}) {
  session = await signedIn({ ...extra, rooms: { join: { [ROOM]: room } } });
  session.server.on('GET', /^\/api\/bridges$/, []);
  await refreshRoomList();
  return useAppStore.getState().rooms.find((r) => r.roomId === ROOM)!;
}

describe('direct rooms and names', () => {
  it.each([
    {
      name: 'two joined members, no alias, not in m.direct: direct, named after the partner',
      state: [member(ALICE, 'join', 'Alice'), member(BOB, 'join', 'Bob', 'mxc://velmora.local/bob')],
      expected: { isDirect: true, name: 'Bob', dmAvatarUrl: 'mxc://velmora.local/bob', memberCount: 2 },
    },
    {
      name: 'the same room with a canonical alias: not direct',
      state: [
        member(ALICE, 'join', 'Alice'),
        member(BOB, 'join', 'Bob'),
        stateEvent('m.room.canonical_alias', '', { alias: '#team:velmora.local' }),
      ],
      expected: { isDirect: false, name: '#team:velmora.local', dmAvatarUrl: undefined },
    },
    {
      name: 'own user joined, partner only invited: direct, keeps the room name, no avatar',
      state: [member(ALICE, 'join', 'Alice'), member(BOB, 'invite', 'Bob')],
      expected: { isDirect: true, name: 'Bob', dmAvatarUrl: undefined, memberCount: 1 },
    },
    {
      name: 'a named room of two, not in m.direct: a group under its own name',
      state: [member(ALICE, 'join', 'Alice'), member(BOB, 'join', 'Bob'), stateEvent('m.room.name', '', { name: 'Crisisteam' })],
      expected: { isDirect: false, name: 'Crisisteam', dmAvatarUrl: undefined, memberCount: 2 },
    },
    {
      name: 'a named group with one invitee, not in m.direct: a group under its own name',
      state: [member(ALICE, 'join', 'Alice'), member(BOB, 'invite', 'Bob'), stateEvent('m.room.name', '', { name: 'Overleg' })],
      expected: { isDirect: false, name: 'Overleg', dmAvatarUrl: undefined, memberCount: 1 },
    },
    {
      name: 'an emptied name counts as none',
      state: [member(ALICE, 'join', 'Alice'), member(BOB, 'join', 'Bob'), stateEvent('m.room.name', '', { name: '' })],
      expected: { isDirect: true, name: 'Bob' },
    },
    {
      name: 'partner without display name: the localpart',
      state: [member(ALICE, 'join', 'Alice'), member(BOB, 'join')],
      expected: { isDirect: true, name: 'bob' },
    },
    {
      name: 'no name and no other members',
      state: [member(ALICE, 'join', 'Alice')],
      expected: { isDirect: false, name: 'Naamloos gesprek' },
    },
    {
      name: 'three joined members',
      state: [member(ALICE, 'join'), member(BOB, 'join', 'Bob'), member(CAROL, 'join', 'Carol'), stateEvent('m.room.name', '', { name: 'Team' })],
      expected: { isDirect: false, name: 'Team', memberCount: 3 },
    },
    {
      name: 'two joined and one invited',
      state: [member(ALICE, 'join'), member(BOB, 'join', 'Bob'), member(CAROL, 'invite', 'Carol'), stateEvent('m.room.name', '', { name: 'Drie' })],
      expected: { isDirect: false, name: 'Drie' },
    },
  ])('$name', async ({ state, expected }) => {
    const summary = await summaryOf(joinedRoom({ state }));
    const { dmAvatarUrl, ...rest } = expected as typeof expected & { dmAvatarUrl?: string };
    expect(summary).toMatchObject(rest);
    // An absent avatar is a missing field, not an undefined one.
    expect(summary.dmAvatarUrl).toBe(dmAvatarUrl);
    if (dmAvatarUrl === undefined) expect(Object.keys(summary)).not.toContain('dmAvatarUrl');
  });

  it('a room listed in m.direct is direct whatever its size, named after its first joined partner', async () => {
    const summary = await summaryOf(
      joinedRoom({
        state: [member(ALICE, 'join'), member(BOB, 'join', 'Bob'), member(CAROL, 'join', 'Carol'), stateEvent('m.room.name', '', { name: 'Team' })],
      }),
      directAccountData({ [DAVE]: [ROOM] }),
    );
    expect(summary).toMatchObject({ isDirect: true, name: 'Bob' });
  });
});

describe('summary fields', () => {
  it('takes topic, unread count and the last event of any type', async () => {
    const summary = await summaryOf(
      joinedRoom({
        state: [member(ALICE, 'join'), member(BOB, 'join', 'Bob'), member(CAROL, 'join'), stateEvent('m.room.topic', '', { topic: 'Planning' })],
        timeline: [message('hello', { ts: 1000 }), message('* fixed', { ts: 2000 }, { 'm.new_content': { msgtype: 'm.text', body: 'fixed' }, 'm.relates_to': { rel_type: 'm.replace', event_id: '$x' } })],
        unread: 4,
      }),
    );
    expect(summary).toEqual({
      roomId: ROOM,
      name: 'Bob and @carol:velmora.local',
      topic: 'Planning',
      isDirect: false,
      classification: null,
      lastMessage: '* fixed',
      lastMessageTime: new Date(2000),
      unreadCount: 4,
      memberCount: 3,
      isArchived: false,
      activeCall: null,
      nextMeeting: null,
    });
  });

  it('an empty topic counts as none', async () => {
    const summary = await summaryOf(joinedRoom({ state: [member(ALICE, 'join'), stateEvent('m.room.topic', '', { topic: '' })] }));
    expect('topic' in summary).toBe(false);
  });

  it('uses the registered readers, and a failing reader gives null instead of breaking the list', async () => {
    registerRoomStateReaders({
      activeCall: () => {
        throw new Error('bad call state');
      },
      nextMeeting: (roomId) => ({ meetingId: roomId, title: 't', startTime: 's', endTime: 'e', organizer: 'o', organizerName: 'O', status: 'scheduled' }),
    });
    const summary = await summaryOf(joinedRoom({ state: [member(ALICE, 'join')] }));
    expect(summary.activeCall).toBeNull();
    expect(summary.nextMeeting?.meetingId).toBe(ROOM);
  });
});

describe('ordering', () => {
  it('newest first, rooms without events last in the client order, invited and left rooms left out', async () => {
    const room = (ts?: number) =>
      joinedRoom({ state: [member(ALICE, 'join')], timeline: ts === undefined ? [] : [message('m', { ts })] });
    session = await signedIn({
      rooms: {
        join: {
          '!empty1:v': room(),
          '!old:v': room(1000),
          '!empty2:v': room(),
          '!new:v': room(5000),
          '!same:v': room(1000),
        },
        invite: { '!inv:v': { invite_state: { events: [{ type: 'm.room.member', state_key: ALICE, sender: BOB, content: { membership: 'invite' } }] } } },
        leave: { '!left:v': { state: { events: [] }, timeline: { events: [member(ALICE, 'leave')] } } },
      },
    });
    session.server.on('GET', /^\/api\/bridges$/, []);
    await refreshRoomList();
    const order = useAppStore.getState().rooms.map((r) => r.roomId);
    const clientOrder = session.client.getRooms().map((r) => r.roomId);
    expect(order.slice(0, 1)).toEqual(['!new:v']);
    // Equal times and missing times keep the client's order among themselves.
    expect(order.slice(1, 3)).toEqual(clientOrder.filter((id) => id === '!old:v' || id === '!same:v'));
    expect(order.slice(3)).toEqual(clientOrder.filter((id) => id.startsWith('!empty')));
    expect(console.info).toHaveBeenCalledWith('[Velmora] Rooms: 7 total, 5 joined');
  });

  it('a reaction moves its room to the top and leaves lastMessage absent', async () => {
    const room = (ts: number) => joinedRoom({ state: [member(ALICE, 'join')], timeline: [message('m', { ts })] });
    session = await signedIn({ rooms: { join: { '!a:v': room(2000), '!b:v': room(1000) } } });
    session.server.on('GET', /^\/api\/bridges$/, []);
    await session.sync({
      rooms: { join: { '!b:v': joinedRoom({ timeline: [timelineEvent('m.reaction', { 'm.relates_to': { rel_type: 'm.annotation', event_id: '$x', key: '👍' } }, { ts: 3000 })] }) } },
    });
    await refreshRoomList();
    const [top] = useAppStore.getState().rooms;
    expect(top.roomId).toBe('!b:v');
    expect(top.lastMessageTime).toEqual(new Date(3000));
    expect('lastMessage' in top).toBe(false);
  });
});

describe('bridge rooms', () => {
  const bridgeRoom = (roomId: string, bridgeId: string, name: string | null | undefined) => ({
    roomId,
    bridgeId,
    externalPlatform: 'WhatsApp',
    externalContactId: `+31${bridgeId}`,
    ...(name === undefined ? {} : { externalDisplayName: name }),
  });

  // The first sync fetches the bridge rooms (for the list read from its answer).
  async function withBridges() {
    session = await signedIn(
      { rooms: { join: { [ROOM]: joinedRoom({ state: [member(ALICE, 'join')] }) } } },
      {
        beforeSync: (server) => {
          server.on('GET', /^\/api\/bridges$/, [
            { id: 'b1', type: 'WhatsApp', name: 'WA', status: 'Active' },
            { id: 'b2', type: 'Signal', name: 'S', status: 'Inactive' },
            { id: 'b3', type: 'WhatsApp', name: 'WA2', status: 'Active' },
          ]);
          server.on('GET', /^\/api\/bridges\/b1\/rooms$/, [bridgeRoom(ROOM, 'b1', 'Piet'), bridgeRoom('!x:v', 'b1', null)]);
          server.on('GET', /^\/api\/bridges\/b3\/rooms$/, [bridgeRoom(ROOM, 'b3', undefined)]);
        },
      },
    );
    return session;
  }

  it('asks only active bridges, in order; a later entry for the same room wins; a missing name is null', async () => {
    await withBridges();
    await refreshRoomList();
    await vi.waitFor(() => expect(useAppStore.getState().rooms[0].bridgeInfo).toBeDefined());
    expect(session.server.requests.filter((r) => r.path.startsWith('/api/')).map((r) => r.path)).toEqual([
      '/api/bridges',
      '/api/bridges/b1/rooms',
      '/api/bridges/b3/rooms',
    ]);
    expect(useAppStore.getState().rooms[0].bridgeInfo).toEqual({
      bridgeId: 'b3',
      externalPlatform: 'WhatsApp',
      externalContactId: '+31b3',
      externalDisplayName: null,
    });
  });

  it('serves from cache for 30 s, fetches again after that or after invalidation', async () => {
    await withBridges();
    invalidateBridgeRoomCache();
    const now = vi.spyOn(Date, 'now').mockReturnValue(1_000_000);
    const fetches = () => session.server.requestsTo('GET', /^\/api\/bridges$/).length - 1;
    await bridgeRoomCache();
    now.mockReturnValue(1_000_000 + 29_999);
    await bridgeRoomCache();
    expect(fetches()).toBe(1);
    now.mockReturnValue(1_000_000 + 30_000);
    await bridgeRoomCache();
    expect(fetches()).toBe(2);
    invalidateBridgeRoomCache();
    await bridgeRoomCache();
    expect(fetches()).toBe(3);
  });

  it('lets overlapping rebuilds share one fetch', async () => {
    await withBridges();
    await Promise.all([refreshRoomList(), refreshRoomList(), bridgeRoomCache()]);
    expect(session.server.requestsTo('GET', /^\/api\/bridges$/)).toHaveLength(1);
    expect(useAppStore.getState().rooms[0].bridgeInfo?.bridgeId).toBe('b3');
  });

  it('keeps the previous list when a fetch fails, and tries again next time', async () => {
    await withBridges();
    const first = await bridgeRoomCache();
    invalidateBridgeRoomCache();
    session.server.on('GET', /^\/api\/bridges\/b3\/rooms$/, () => json({ error: 'down' }, 502));
    expect(await bridgeRoomCache()).toBe(first);
    expect(await bridgeRoomCache()).toBe(first);
    expect(session.server.requestsTo('GET', /^\/api\/bridges$/)).toHaveLength(3);
  });
});

describe('incremental updates', () => {
  const A = '!a:velmora.local';
  const B = '!b:velmora.local';
  const C = '!c:velmora.local';
  const named = (name: string, ts: number, extra: object[] = []) =>
    joinedRoom({ state: [member(ALICE, 'join'), member(BOB, 'join', 'Bob'), member(CAROL, 'join'), stateEvent('m.room.name', '', { name }), ...extra], timeline: [message(name, { ts })] });
  const rooms = () => useAppStore.getState().rooms;
  const byId = (roomId: string) => rooms().find((r) => r.roomId === roomId);

  async function threeRooms() {
    session = await signedIn({ rooms: { join: { [A]: named('A', 3000), [B]: named('B', 2000), [C]: named('C', 1000) } } });
    session.server.on('GET', /^\/api\/bridges$/, []);
    await refreshRoomList();
    return rooms();
  }

  // Whatever the syncs did, the kept list equals one read whole from the client.
  const expectWholeList = () => expect(rooms()).toEqual(buildRoomList());

  it.each([
    {
      edge: 'a room joined and a room left in the same sync',
      sync: {
        rooms: {
          join: { '!d:velmora.local': named('D', 4000) },
          leave: { [B]: { state: { events: [] }, timeline: { events: [member(ALICE, 'leave')] } } },
        },
      },
      order: ['!d:velmora.local', A, C],
      untouched: [A, C],
    },
    {
      edge: 'a room renamed',
      sync: { rooms: { join: { [C]: joinedRoom({ state: [stateEvent('m.room.name', '', { name: 'C nieuw' })] }) } } },
      order: [A, B, C],
      untouched: [A, B],
      check: () => expect(byId(C)?.name).toBe('C nieuw'),
    },
    {
      edge: 'a new message moves its room to the top',
      sync: { rooms: { join: { [C]: joinedRoom({ timeline: [message('nieuw', { ts: 5000 })] }) } } },
      order: [C, A, B],
      untouched: [A, B],
      check: () => expect(byId(C)?.lastMessage).toBe('nieuw'),
    },
    {
      edge: 'only the unread count changes',
      sync: { rooms: { join: { [B]: joinedRoom({ unread: 7 }) } } },
      order: [A, B, C],
      untouched: [A, C],
      check: () => expect(byId(B)?.unreadCount).toBe(7),
    },
    {
      edge: 'a room becomes direct through m.direct',
      sync: directAccountData({ [BOB]: [A] }),
      order: [A, B, C],
      untouched: [],
      check: () => expect(byId(A)).toMatchObject({ isDirect: true, name: 'Bob' }),
    },
  ])('$edge: only what changed is new, and the list equals a whole rebuild', async ({ sync, order, untouched, check }) => {
    const before = await threeRooms();
    await session.sync(sync);
    await refreshRoomList();
    expect(rooms().map((r) => r.roomId)).toEqual(order);
    for (const roomId of untouched) expect(byId(roomId)).toBe(before.find((r) => r.roomId === roomId));
    check?.();
    expectWholeList();
  });

  it('follows a classification change of one room', async () => {
    registerRoomStateReaders({ classification: readRoomClassification });
    const before = await threeRooms();
    expect(byId(B)?.classification).toBeNull();
    await session.sync({ rooms: { join: { [B]: joinedRoom({ state: [stateEvent('eu.velmora.classification', '', { level: 'DEPV', timestamp: '2026-01-05T09:00:00.000Z' })] }) } } });
    await refreshRoomList();
    expect(byId(B)?.classification).toMatchObject({ level: 'DEPV' });
    expect(byId(A)).toBe(before[0]);
    expectWholeList();
  });

  it('names a direct chat after its partner once the whole member list has come', async () => {
    const D = '!d:velmora.local';
    await threeRooms();
    // A named chat in m.direct whose partner never wrote: a lazy-loading server sends no member event of theirs.
    await session.sync({
      ...directAccountData({ [BOB]: [D] }),
      rooms: { join: { [D]: joinedRoom({ state: [member(ALICE, 'join'), stateEvent('m.room.name', '', { name: 'Afspraken' })], timeline: [message('Hoi', { sender: ALICE, ts: 500 })] }) } },
    });
    await refreshRoomList();
    expect(byId(D)?.name).toBe('Afspraken');
    session.server.on('GET', /\/members$/, { chunk: [member(ALICE, 'join'), member(BOB, 'join', 'Bob')] });
    expect(await loadRoomMembers(D)).toBe(true);
    await refreshRoomList();
    expect(byId(D)?.name).toBe('Bob');
    expectWholeList();
  });

  it('stores nothing when a sync changed nothing the list shows', async () => {
    const before = await threeRooms();
    await session.sync({});
    await refreshRoomList();
    // A typing notification or presence touches no summary either.
    await session.sync({ rooms: { join: { [A]: joinedRoom({ ephemeral: [{ type: 'm.typing', content: { user_ids: [BOB] } }] }) } } });
    await refreshRoomList();
    expect(rooms()).toBe(before);
  });

  it('logs the rebuild only with debug logging on', async () => {
    setDebugLogging(false);
    try {
      await threeRooms();
      expect(console.info).not.toHaveBeenCalledWith(expect.stringContaining('[Velmora] Rooms:'));
    } finally {
      setDebugLogging(true);
    }
  });
});

describe('rebuilds that nothing may hold up', () => {
  it('a bridge fetch that never answers holds only the rebuild that started it', async () => {
    session = await signedIn({ rooms: { join: { [ROOM]: joinedRoom({ state: [member(ALICE, 'join')] }) } } });
    let answer: ((response: Response) => void) | undefined;
    session.server.on('GET', /^\/api\/bridges$/, () => new Promise<Response>((resolve) => (answer = resolve)));
    session.server.on('GET', /^\/api\/bridges\/b1\/rooms$/, [{ roomId: ROOM, bridgeId: 'b1', externalPlatform: 'WhatsApp', externalContactId: '+31' }]);
    const first = refreshRoomList();
    await refreshRoomList();
    expect(useAppStore.getState().rooms.map((r) => r.roomId)).toEqual([ROOM]);
    expect(useAppStore.getState().rooms[0].bridgeInfo).toBeUndefined();
    // The late answer still reaches the list, through the rebuild that waited for it.
    // The request leaves only once the client has a current token; answer it once it has arrived.
    await vi.waitFor(() => expect(answer).toBeDefined());
    answer!(json([{ id: 'b1', type: 'WhatsApp', name: 'WA', status: 'Active' }]));
    await first;
    expect(useAppStore.getState().rooms[0].bridgeInfo?.bridgeId).toBe('b1');
  });

  it('the first list waits for the bridge rooms fetched when the sync started; the rebuilds after it do not', async () => {
    let answer: ((response: Response) => void) | undefined;
    // A group named after its members: the list waits for the client, not read from the first answer.
    const group = joinedRoom({ state: [member(ALICE, 'join'), member(BOB, 'join', 'Bob'), member(CAROL, 'join', 'Carol')] });
    session = await signedIn(
      { rooms: { join: { [ROOM]: group } } },
      {
        beforeSync: (server) => {
          server.on('GET', /^\/api\/bridges$/, () => new Promise<Response>((resolve) => (answer = resolve)));
          server.on('GET', /^\/api\/bridges\/b1\/rooms$/, [{ roomId: ROOM, bridgeId: 'b1', externalPlatform: 'WhatsApp', externalContactId: '+31' }]);
        },
      },
    );
    const first = refreshRoomList();
    await refreshRoomList();
    expect(useAppStore.getState().rooms[0].bridgeInfo).toBeUndefined();
    await vi.waitFor(() => expect(answer).toBeDefined());
    answer!(json([{ id: 'b1', type: 'WhatsApp', name: 'WA', status: 'Active' }]));
    await first;
    expect(useAppStore.getState().rooms[0].bridgeInfo?.bridgeId).toBe('b1');
    expect(session.server.requestsTo('GET', /^\/api\/bridges$/)).toHaveLength(1);
  });

  it.each([SyncState.Error, SyncState.Reconnecting, SyncState.Catchup])(
    'rebuilds while a later sync is in state %s, without blanking the list',
    async (state) => {
      session = await signedIn({ rooms: { join: { [ROOM]: joinedRoom({ state: [member(ALICE, 'join')], timeline: [message('a', { ts: 1000 })] }) } } });
      session.server.on('GET', /^\/api\/bridges$/, []);
      await refreshRoomList();
      await session.sync({ rooms: { join: { '!new:velmora.local': joinedRoom({ state: [member(ALICE, 'join')], timeline: [message('b', { ts: 2000 })] }) } } });
      vi.spyOn(session.client, 'getSyncState').mockReturnValue(state);
      scheduleRoomListRefresh();
      await vi.waitFor(() => expect(useAppStore.getState().rooms.map((r) => r.roomId)).toEqual(['!new:velmora.local', ROOM]));
    },
  );

  it('does not build from a client whose first sync has not completed', async () => {
    session = await signedIn({ rooms: { join: { [ROOM]: joinedRoom({ state: [member(ALICE, 'join')] }) } } });
    session.server.on('GET', /^\/api\/bridges$/, []);
    vi.spyOn(session.client, 'getSyncState').mockReturnValue(null);
    useAppStore.setState({ rooms: [] });
    await refreshRoomList();
    expect(useAppStore.getState().rooms).toEqual([]);
  });
});
