import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ClientEvent, ConnectionError, MatrixError, MatrixEvent, SyncState } from 'matrix-js-sdk';
import { useAppStore } from '../store';
import { currentMatrixClient } from '../auth/session';
import { getFreshAccessToken } from '../auth/identityProvider';
import {
  invitedRoom,
  joinedRoom,
  json,
  matrixError,
  member,
  message,
  nextSync,
  stateEvent,
} from './testing/fakeHomeserver';
import { FakeAudioContext } from './testing/fakeAudio';
import { ALICE, BOB, CAROL, signedIn, type TestSession } from './testing/session';
import { startSyncListener, stopSyncListener } from './syncListener';
import { retryDelayMs } from './retry';
import { notifyForTimelineEvent } from './activity';
import { registerRoomStateReaders, resetRoomStateReaders } from './roomReaders';
import { readRoomClassification } from '../classification/roomClassification';
import { cancelRoomListRefresh, clearBridgeRoomCache, refreshRoomList, scheduleRoomListRefresh } from './roomList';

vi.mock('../auth/identityProvider', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../auth/identityProvider')>()),
  // The identity provider is the one outside party the tests stand in for.
  getFreshAccessToken: vi.fn(),
}));

const ROOM = '!r:velmora.local';
const OTHER = '!o:velmora.local';
const DAVE = '@dave:velmora.local';
let session: TestSession;
let logs: string[];

beforeEach(() => {
  clearBridgeRoomCache();
  useAppStore.setState({ rooms: [], notifications: [], activeRoomId: null, incomingCall: null, typingUsers: {}, presence: {}, syncState: 'stopped' });
  FakeAudioContext.instances = [];
  vi.stubGlobal('AudioContext', FakeAudioContext);
  logs = [];
  for (const level of ['info', 'warn', 'error'] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void logs.push(args.map(String).join(' ')));
  }
});

afterEach(() => {
  // The sounds keep one audio output; a closed one is replaced on next use.
  for (const audio of FakeAudioContext.instances) audio.state = 'closed';
  stopSyncListener();
  session?.end();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const room = (extra: object = {}) =>
  joinedRoom({ state: [member(ALICE, 'join', 'Alice'), member(BOB, 'join', 'Bob'), member(CAROL, 'join')], ...extra });

async function listening(firstSync: object = { rooms: { join: { [ROOM]: room(), [OTHER]: room() } } }) {
  session = await signedIn(firstSync, {
    beforeSync: (server) => {
      server.on('GET', /^\/api\/bridges$/, []);
      startSyncListener();
    },
  });
  return session;
}

function tones() {
  return FakeAudioContext.instances.flatMap((a) => a.tones);
}

describe('notifications', () => {
  it.each([
    { name: 'a recent message from someone else in another room', roomId: OTHER, event: message('hallo'), expected: 'message' },
    { name: 'a mention of the own user in the open room', roomId: ROOM, event: message('hoi Alice', {}, { 'm.mentions': { user_ids: [ALICE] } }), expected: 'mention' },
    { name: 'a plain message in the open room', roomId: ROOM, event: message('hallo'), expected: null },
    { name: 'an own message', roomId: OTHER, event: message('mine', { sender: ALICE }, { 'm.mentions': { user_ids: [ALICE] } }), expected: null },
    { name: 'a message received 30 s ago', roomId: OTHER, event: message('old', { age: 30_000 }), expected: null },
    { name: 'a message from pagination-old history with a past origin time', roomId: OTHER, event: { ...message('old', { ts: Date.now() - 60_000 }), unsigned: {} }, expected: null },
    { name: 'a reaction', roomId: OTHER, event: { ...message('x'), type: 'm.reaction', content: { 'm.relates_to': { rel_type: 'm.annotation', event_id: '$x', key: '👍' } } }, expected: null },
  ])('$name → $expected', async ({ roomId, event, expected }) => {
    await listening();
    useAppStore.setState({ activeRoomId: ROOM });
    await session.sync({ rooms: { join: { [roomId]: joinedRoom({ timeline: [event] }) } } });
    const notifications = useAppStore.getState().notifications;
    if (expected === null) {
      expect(notifications).toEqual([]);
      expect(tones()).toEqual([]);
    } else {
      expect(notifications).toEqual([
        expect.objectContaining({ type: expected, roomId, roomName: 'Bob and @carol:velmora.local', senderName: 'Bob', seen: false }),
      ]);
      expect(tones().map((t) => t.frequency[0][1])).toEqual(expected === 'mention' ? [660, 880] : [880]);
    }
  });

  it('falls back to the localpart, cuts the preview at 80 characters and logs every message', async () => {
    await listening();
    const long = 'é'.repeat(79) + '😀' + 'tail';
    await session.sync({ rooms: { join: { [OTHER]: joinedRoom({ timeline: [message(long, { sender: DAVE })] }) } } });
    const [n] = useAppStore.getState().notifications;
    expect(n.senderName).toBe('dave');
    expect(n.preview).toBe('é'.repeat(79) + '😀');
    expect(logs).toContain(`[Velmora] New message in ${OTHER} from ${DAVE}`);
  });

  it.each([
    { level: 'DEPV', ordinal: 3, preview: 'vertrouwelijk verslag' },
    { level: 'STGG', ordinal: 5, preview: '' },
    { level: 'STGZG', ordinal: 6, preview: '' },
  ])('stores the preview of a conversation classified at ordinal $ordinal as "$preview"', async ({ level, ordinal, preview }) => {
    registerRoomStateReaders({ classification: readRoomClassification });
    useAppStore.setState({
      catalogLevels: [{ code: level, label: level, color: '#000000', ordinal, isActive: true, archivingRequired: false, federationAllowed: false, retentionDays: 0 }],
    });
    try {
      await listening();
      const classified = joinedRoom({ state: [stateEvent('eu.velmora.classification', '', { level })], timeline: [message('vertrouwelijk verslag')] });
      await session.sync({ rooms: { join: { [OTHER]: classified } } });
      expect(useAppStore.getState().notifications).toEqual([expect.objectContaining({ type: 'message', roomId: OTHER, preview })]);
    } finally {
      resetRoomStateReaders();
      useAppStore.setState({ catalogLevels: [] });
    }
  });

  it('stores no preview for a room whose state the client does not hold yet', async () => {
    await listening();
    const event = new MatrixEvent({ ...message('nog onbekend'), room_id: '!unknown:velmora.local' });
    notifyForTimelineEvent(session.client, event, undefined, event.localTimestamp);
    expect(useAppStore.getState().notifications).toEqual([expect.objectContaining({ roomId: '!unknown:velmora.local', roomName: 'Gesprek', preview: '' })]);
  });

  it('plays the sound again for a repeat the store drops', async () => {
    await listening();
    await session.sync({ rooms: { join: { [OTHER]: joinedRoom({ timeline: [message('a')] }) } } });
    await session.sync({ rooms: { join: { [OTHER]: joinedRoom({ timeline: [message('b')] }) } } });
    expect(useAppStore.getState().notifications).toHaveLength(1);
    expect(tones()).toHaveLength(2);
  });
});

describe('sounds', () => {
  it('synthesise the message glide and the two mention tones as specified', async () => {
    const { playMessageSound, playMentionSound } = await import('./sounds');
    playMessageSound();
    playMentionSound();
    const [audio] = FakeAudioContext.instances;
    expect(FakeAudioContext.instances).toHaveLength(1);
    expect(audio.resumed).toBe(1);
    const [glide, low, high] = audio.tones;
    expect(glide).toEqual({
      frequency: [['set', 880, 10], ['exponential', 660, 10.08]],
      gain: [['set', 0, 10], ['linear', 0.12, 10.005], ['exponential', 0.001, 10.5]],
      start: 10,
      stop: 10.55,
    });
    expect(low.gain).toEqual([['set', 0, 10], ['linear', 0.18, 10.008], ['exponential', 0.001, 10.22]]);
    expect(low.stop).toBeCloseTo(10.27);
    expect(high.frequency).toEqual([['set', 880, 10.18]]);
    expect(high.start).toBeCloseTo(10.18);
    expect(high.stop).toBeCloseTo(10.45);
  });

  it('swallow a missing audio output and make a new one after it was closed', async () => {
    const { playMessageSound } = await import('./sounds');
    vi.stubGlobal('AudioContext', undefined);
    expect(() => playMessageSound()).not.toThrow();
    vi.stubGlobal('AudioContext', FakeAudioContext);
    playMessageSound();
    FakeAudioContext.instances[0].state = 'closed';
    playMessageSound();
    expect(FakeAudioContext.instances).toHaveLength(2);
  });
});

describe('typing, presence and calls', () => {
  it('lists who types without the own user, by display name or localpart', async () => {
    await listening();
    const typing = (ids: string[]) => ({ rooms: { join: { [ROOM]: joinedRoom({ ephemeral: [{ type: 'm.typing', content: { user_ids: ids } }] }) } } });
    await session.sync(typing([BOB, ALICE, CAROL, DAVE]));
    expect(useAppStore.getState().typingUsers[ROOM]).toEqual(['Bob', 'carol', 'dave']);
    await session.sync(typing([]));
    expect(useAppStore.getState().typingUsers[ROOM]).toEqual([]);
  });

  it.each([
    { name: 'status "lunch" with presence online', content: { presence: 'online', status_msg: 'lunch' }, expected: 'lunch' },
    { name: 'presence unavailable', content: { presence: 'unavailable' }, expected: 'unavailable' },
    { name: 'presence "busy" without a known status', content: { presence: 'busy', status_msg: 'coffee' }, expected: 'offline' },
  ])('presence: $name → $expected', async ({ content, expected }) => {
    await listening();
    useAppStore.setState({ presence: { [BOB]: 'offline' } });
    await session.sync({ presence: { events: [{ type: 'm.presence', sender: BOB, content }] } });
    expect(useAppStore.getState().presence[BOB]).toBe(expected);
  });

  it('rings for a call elsewhere, not in the open room, and stops only for the ringing room', async () => {
    await listening();
    useAppStore.setState({ activeRoomId: ROOM });
    const call = (roomId: string, active: boolean) => ({
      rooms: { join: { [roomId]: joinedRoom({ timeline: [stateEvent('eu.velmora.call', '', { active, livekit_room: 'lk', server_url: 'ws://x' })] }) } },
    });
    await session.sync(call(ROOM, true));
    expect(useAppStore.getState().incomingCall).toBeNull();
    await session.sync(call(OTHER, true));
    expect(useAppStore.getState().incomingCall).toEqual({ roomId: OTHER, roomName: 'Bob and @carol:velmora.local' });
    await session.sync(call(ROOM, false));
    expect(useAppStore.getState().incomingCall).toEqual({ roomId: OTHER, roomName: 'Bob and @carol:velmora.local' });
    await session.sync(call(OTHER, false));
    expect(useAppStore.getState().incomingCall).toBeNull();
  });
});

describe('room list upkeep', () => {
  it('auto-joins an invitation and rebuilds the list at once after a sync', async () => {
    await listening();
    session.server.on('POST', /\/join\//, { room_id: '!inv:velmora.local' });
    await session.sync({ rooms: { invite: { '!inv:velmora.local': invitedRoom(BOB, ALICE, 'Uitnodiging') } } });
    await vi.waitFor(() => expect(session.server.requestsTo('POST', /\/join\/!inv:velmora.local$/).length).toBeGreaterThan(0));
    expect(logs).toContain('[Velmora] Auto-joining new invite: !inv:velmora.local');
    expect(useAppStore.getState().syncState).toBe('syncing');
    await vi.waitFor(() => expect(useAppStore.getState().rooms.map((r) => r.roomId).sort()).toEqual([OTHER, ROOM]));
  });

  it('tries a failed join again after the next sync, also when nothing changed in that room', async () => {
    await listening();
    const INVITE = '!inv:velmora.local';
    const joins = () => session.server.requestsTo('POST', /\/join\/!inv:velmora.local$/).length;
    session.server.on('POST', /\/join\//, () => json({ errcode: 'M_UNKNOWN', error: 'down' }, 500));
    await session.sync({ rooms: { invite: { [INVITE]: invitedRoom(BOB, ALICE, 'Uitnodiging') } } });
    await vi.waitFor(() => expect(logs.some((l) => l.startsWith(`[Velmora] Failed to auto-join ${INVITE}`))).toBe(true));
    const failed = joins();
    session.server.on('POST', /\/join\//, { room_id: INVITE });
    await session.sync({});
    await vi.waitFor(() => expect(joins()).toBeGreaterThan(failed));
  });

  it('coalesces a burst of 500 reports into one rebuild 150 ms after the last', async () => {
    session = await signedIn({}, { beforeSync: (server) => server.on('GET', /^\/api\/bridges$/, []) });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    let rebuilds = 0;
    const unsubscribe = useAppStore.subscribe((state, previous) => {
      if (state.rooms !== previous.rooms) rebuilds += 1;
    });
    for (let i = 0; i < 500; i += 1) {
      if (i > 0) vi.advanceTimersByTime(1);
      scheduleRoomListRefresh();
    }
    vi.advanceTimersByTime(149);
    await Promise.resolve();
    expect(rebuilds).toBe(0);
    vi.advanceTimersByTime(1);
    await vi.waitFor(() => expect(rebuilds).toBe(1));
    scheduleRoomListRefresh();
    cancelRoomListRefresh();
    vi.advanceTimersByTime(1000);
    expect(rebuilds).toBe(1);
    // An immediate rebuild covers the requests before it.
    vi.useRealTimers();
    await session.sync({ rooms: { join: { [ROOM]: room() } } });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    scheduleRoomListRefresh();
    await refreshRoomList();
    vi.advanceTimersByTime(1000);
    await Promise.resolve();
    expect(rebuilds).toBe(2);
    unsubscribe();
  });
});

describe('sync failures', () => {
  it('says "starting" from the start of the sync until its first answer, then "syncing"', async () => {
    const states: string[] = [];
    const unsubscribe = useAppStore.subscribe((state, previous) => {
      if (state.syncState !== previous.syncState) states.push(state.syncState);
    });
    await listening();
    unsubscribe();
    expect(states).toEqual(['starting', 'syncing']);
  });

  it('retries network failures after 1, 2, 4, 8 and 16 s; the sixth only sets "error"', async () => {
    await listening();
    const client = session.client;
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const retry = vi.spyOn(client, 'retryImmediately').mockReturnValue(true);
    const fail = () => client.emit(ClientEvent.Sync, SyncState.Error, SyncState.Syncing, { error: new ConnectionError('fetch failed') });
    for (const delay of [1000, 2000, 4000, 8000, 16000]) {
      fail();
      await Promise.resolve();
      expect(useAppStore.getState().syncState).toBe('error');
      vi.advanceTimersByTime(delay - 1);
      const before = retry.mock.calls.length;
      vi.advanceTimersByTime(1);
      expect(retry.mock.calls.length).toBe(before + 1);
    }
    expect(logs.filter((l) => l.includes('Network error'))).toEqual([
      '[Velmora] Network error — retry 1/5 in 1000ms',
      '[Velmora] Network error — retry 2/5 in 2000ms',
      '[Velmora] Network error — retry 3/5 in 4000ms',
      '[Velmora] Network error — retry 4/5 in 8000ms',
      '[Velmora] Network error — retry 5/5 in 16000ms',
    ]);
    fail();
    vi.advanceTimersByTime(60_000);
    expect(retry).toHaveBeenCalledTimes(5);
    expect(logs).toContain('[Velmora] Sync error: NETWORK — fetch failed');
    expect(retryDelayMs(7)).toBe(30_000);
  });

  it('a successful sync resets the retry count', async () => {
    await listening();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    vi.spyOn(session.client, 'retryImmediately').mockReturnValue(true);
    for (let i = 0; i < 3; i += 1) {
      session.client.emit(ClientEvent.Sync, SyncState.Error, null, { error: new ConnectionError('x') });
    }
    session.client.emit(ClientEvent.Sync, SyncState.Syncing, SyncState.Error);
    session.client.emit(ClientEvent.Sync, SyncState.Error, null, { error: new ConnectionError('x') });
    expect(logs.at(-1)).toBe('[Velmora] Network error — retry 1/5 in 1000ms');
  });

  it('another error code only sets "error"', async () => {
    await listening();
    session.client.emit(ClientEvent.Sync, SyncState.Error, null, { error: new MatrixError({ errcode: 'M_FORBIDDEN', error: 'no' }, 403) });
    expect(useAppStore.getState().syncState).toBe('error');
    expect(logs.some((l) => l.startsWith('[Velmora] Sync error: M_FORBIDDEN — MatrixError: [403] no'))).toBe(true);
    expect(logs.some((l) => l.includes('retry'))).toBe(false);
  });
});

describe('token renewal', () => {
  const expireToken = () => matrixError(401, 'M_UNKNOWN_TOKEN', 'Token expired');

  it('with a failing identity provider: stays in error, asks the backend nothing, and can renew again later', async () => {
    await listening();
    vi.mocked(getFreshAccessToken).mockResolvedValue(undefined);
    session.server.pushSync(expireToken);
    await vi.waitFor(() => expect(logs.some((l) => l.startsWith('[Velmora] Auto-refresh failed:'))).toBe(true));
    expect(useAppStore.getState().syncState).toBe('error');
    expect(session.server.requestsTo('POST', /^\/api\/auth\/matrix-token$/)).toHaveLength(0);
    expect(currentMatrixClient()).toBe(session.client);
    // The running mark was cleared: the next rejection starts another renewal.
    session.client.emit(ClientEvent.Sync, SyncState.Error, null, { error: new MatrixError({ errcode: 'M_UNKNOWN_TOKEN', error: 'x' }, 401) });
    expect(getFreshAccessToken).toHaveBeenCalledTimes(2);
  });

  it('runs one renewal at a time', async () => {
    await listening();
    let release!: (token: string | undefined) => void;
    vi.mocked(getFreshAccessToken).mockReturnValue(new Promise((resolve) => (release = resolve)));
    const unknownToken = { error: new MatrixError({ errcode: 'M_UNKNOWN_TOKEN', error: 'x' }, 401) };
    session.client.emit(ClientEvent.Sync, SyncState.Error, null, unknownToken);
    session.client.emit(ClientEvent.Sync, SyncState.Error, null, unknownToken);
    expect(getFreshAccessToken).toHaveBeenCalledTimes(1);
    release(undefined);
  });

  it('provisions a new client, keeps the list, and the listener follows the new client', async () => {
    await listening();
    await vi.waitFor(() => expect(useAppStore.getState().rooms).toHaveLength(2));
    vi.mocked(getFreshAccessToken).mockResolvedValue('idp-token-2');
    session.server.on('POST', /^\/api\/auth\/matrix-token$/, json({ userId: ALICE, accessToken: 'token-2', deviceId: 'DEVICE2' }));
    const oldClient = session.client;
    const listSizes: number[] = [];
    const unsubscribe = useAppStore.subscribe((state) => listSizes.push(state.rooms.length));

    session.server.pushSync(expireToken);
    // The replacement's first sync.
    session.server.pushSync({ rooms: { join: { [ROOM]: room(), [OTHER]: room() } } });
    await vi.waitFor(() => expect(logs).toContain('[Velmora] Matrix token auto-refreshed successfully'));
    const newClient = currentMatrixClient()!;
    expect(newClient).not.toBe(oldClient);
    session.client = newClient;
    const [exchange] = session.server.requestsTo('POST', /^\/api\/auth\/matrix-token$/);
    expect(exchange.headers.authorization).toBe('Bearer idp-token-2');
    await vi.waitFor(() => expect(useAppStore.getState().rooms).toHaveLength(2));
    unsubscribe();
    // The list was never blanked on the way.
    expect(listSizes.filter((size) => size !== 2)).toEqual([]);
    expect(useAppStore.getState().syncState).toBe('syncing');
    expect(useAppStore.getState().userId).toBe(ALICE);

    const synced = nextSync(newClient);
    session.server.pushSync({ rooms: { join: { [OTHER]: joinedRoom({ timeline: [message('after renewal')] }) } } });
    await synced;
    expect(useAppStore.getState().notifications.map((n) => n.preview)).toEqual(['after renewal']);
    expect(session.server.requests.filter((r) => r.path.endsWith('/sync')).at(-1)!.headers.authorization).toBe('Bearer token-2');
  });
});
