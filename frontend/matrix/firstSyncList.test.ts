import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ClientEvent } from 'matrix-js-sdk';
import { useAppStore } from '../store';
import { readRoomClassification } from '../classification/roomClassification';
import { readActiveCall } from '../calls/callState';
import { directAccountData, joinedRoom, member, message, stateEvent, timelineEvent } from './testing/fakeHomeserver';
import { ALICE, BOB, CAROL, signedIn, type TestSession } from './testing/session';
import { clearBridgeRoomCache, refreshRoomList } from './roomList';
import { registerRoomStateReaders, resetRoomStateReaders } from './roomReaders';
import { getJoinedMembers } from './people';
import { matrixClient } from './client';
import { readFirstSyncList } from './firstSyncList';
import type { RoomSummary } from './types';

let session: TestSession | undefined;
beforeEach(() => {
  clearBridgeRoomCache();
  useAppStore.setState({ rooms: [], syncState: 'starting' });
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
});
afterEach(() => {
  session?.end();
  session = undefined;
  resetRoomStateReaders();
  vi.restoreAllMocks();
});

const DAVE = '@dave:velmora.local';
const BOT = '@whatsappbot:velmora.local';
const counts = (joined: number, invited = 0) => ({ summary: { 'm.joined_member_count': joined, 'm.invited_member_count': invited } });

// One room of every kind the list tells apart, in an answer shaped as the homeserver sends it.
const FIRST_SYNC = {
  ...directAccountData({ [DAVE]: ['!listed:v'] }),
  rooms: {
    join: {
      '!group:v': {
        ...joinedRoom({
          state: [
            member(ALICE, 'join', 'Alice'),
            stateEvent('m.room.name', '', { name: 'Crisisteam' }),
            stateEvent('m.room.topic', '', { topic: 'Planning' }),
            stateEvent('eu.velmora.classification', '', { level: 'DEPV', timestamp: '2026-01-05T09:00:00.000Z' }),
            stateEvent('eu.velmora.call', '', { active: true, livekit_room: 'lk-1', server_url: 'wss://lk' }),
          ],
          timeline: [message('eerste', { ts: 1000, sender: BOB }), message('tweede', { ts: 3000, sender: CAROL })],
          unread: 3,
        }),
        ...counts(12),
      },
      '!alias:v': { ...joinedRoom({ state: [member(ALICE, 'join'), stateEvent('m.room.canonical_alias', '', { alias: '#team:v' })], timeline: [message('a', { ts: 2000 })] }), ...counts(5) },
      '!listed:v': {
        ...joinedRoom({
          state: [member(ALICE, 'join'), member(DAVE, 'join', 'Dave', 'mxc://v/dave'), member(CAROL, 'join', 'Carol'), stateEvent('m.room.name', '', { name: 'Groep' })],
          timeline: [message('b', { ts: 2000, sender: DAVE })],
        }),
        ...counts(3),
      },
      '!pair:v': joinedRoom({ state: [member(ALICE, 'join', 'Alice'), member(BOB, 'join', 'Bob', 'mxc://v/bob')], timeline: [message('c', { ts: 4000 })], unread: 1 }),
      '!nameless-partner:v': joinedRoom({ state: [member(ALICE, 'join'), member(CAROL, 'join')], timeline: [stateEvent('m.room.topic', '', { topic: 'Nieuw' }, { ts: 500 })] }),
      '!alone:v': joinedRoom({ state: [member(ALICE, 'join')] }),
      '!named-pair:v': joinedRoom({ state: [member(ALICE, 'join'), member(BOB, 'join'), stateEvent('m.room.name', '', { name: 'Tweetal' })] }),
      '!emptied-name:v': joinedRoom({ state: [member(ALICE, 'join'), member(BOB, 'join', 'Bob'), stateEvent('m.room.name', '', { name: '' })], timeline: [message('d', { ts: 2000 })] }),
      '!edited:v': joinedRoom({
        state: [member(ALICE, 'join'), stateEvent('m.room.name', '', { name: 'Dossier' })],
        timeline: [message('* fixed', { ts: 5000 }, { 'm.new_content': { msgtype: 'm.text', body: 'fixed' }, 'm.relates_to': { rel_type: 'm.replace', event_id: '$x' } })],
      }),
      '!redacted:v': joinedRoom({
        state: [member(ALICE, 'join'), stateEvent('m.room.name', '', { name: 'Weg' })],
        timeline: [{ ...timelineEvent('m.room.message', {}, { ts: 1500 }), unsigned: { redacted_because: { type: 'm.room.redaction' } } }],
      }),
      '!renamed:v': joinedRoom({
        state: [member(ALICE, 'join'), stateEvent('m.room.name', '', { name: 'Oud' })],
        timeline: [stateEvent('m.room.name', '', { name: 'Nieuw' }, { ts: 2500 }), member(BOB, 'join', 'Bob')],
      }),
      '!bot:v': joinedRoom({ state: [member(ALICE, 'join'), member(BOT, 'join', 'WhatsApp bridge bot')], timeline: [message('Welkom', { ts: 600, sender: BOT })] }),
    },
  },
};

describe('the list read from the first sync', () => {
  it("equals the client's own list field for field, and gives the members until the client holds the rooms", async () => {
    registerRoomStateReaders({ classification: readRoomClassification, activeCall: readActiveCall });
    let early: RoomSummary[] | undefined;
    let earlyMembers: Array<[string, string[]]> | undefined;
    session = await signedIn(FIRST_SYNC, {
      beforeSync: (server) => {
        server.on('GET', /^\/api\/bridges$/, [{ id: 'b1', type: 'WhatsApp', name: 'WA', status: 'Active' }]);
        server.on('GET', /^\/api\/bridges\/b1\/rooms$/, [{ roomId: '!pair:v', bridgeId: 'b1', externalPlatform: 'WhatsApp', externalContactId: '+31' }]);
        const unsubscribe = useAppStore.subscribe((state) => {
          if (state.rooms.length === 0) return;
          unsubscribe();
          early = state.rooms;
          earlyMembers = state.rooms.map((room) => [room.roomId, getJoinedMembers(room.roomId).map((m) => m.userId)]);
        });
      },
    });
    expect(early).toHaveLength(Object.keys(FIRST_SYNC.rooms.join).length);

    await refreshRoomList();
    const built = useAppStore.getState().rooms;
    expect(built).not.toBe(early);
    expect(early).toEqual(built);
    expect(built.find((room) => room.roomId === '!group:v')).toMatchObject({ classification: { level: 'DEPV' }, activeCall: { livekitRoom: 'lk-1' } });
    expect(built.find((room) => room.roomId === '!pair:v')?.bridgeInfo?.bridgeId).toBe('b1');
    expect(earlyMembers).toEqual(built.map((room) => [room.roomId, getJoinedMembers(room.roomId).map((m) => m.userId)]));
  });

  it('leaves the list to the client where the client names or counts a room in ways it does not follow', () => {
    const cases: Array<[string, object]> = [
      ['an unnamed group, named after its members', joinedRoom({ state: [member(ALICE, 'join'), member(BOB, 'join', 'Bob'), member(CAROL, 'join', 'Carol')] })],
      ['a direct chat whose partner is only invited', joinedRoom({ state: [member(ALICE, 'join'), member(BOB, 'invite', 'Bob')] })],
      ['a direct chat whose partner is only a hero', { ...joinedRoom({ state: [member(ALICE, 'join')] }), summary: { 'm.joined_member_count': 2, 'm.heroes': [BOB] } }],
      ['an encrypted room', joinedRoom({ state: [member(ALICE, 'join'), stateEvent('m.room.encryption', '', { algorithm: 'm.megolm.v1.aes-sha2' })] })],
      ['an edit bundled with the newest event', joinedRoom({ state: [member(ALICE, 'join')], timeline: [{ ...message('oud'), unsigned: { 'm.relations': { 'm.replace': {} } } }] })],
      ['a name that is not text', joinedRoom({ state: [member(ALICE, 'join'), stateEvent('m.room.name', '', { name: 42 })] })],
      ['state after the timeline', { ...joinedRoom({ state: [member(ALICE, 'join')] }), 'org.matrix.msc4222.state_after': { events: [] } }],
      ['thread counts', { ...joinedRoom({ state: [member(ALICE, 'join')] }), unread_thread_notifications: {} }],
      ['events that are not a list', { ...joinedRoom({}), state: { events: {} } }],
    ];
    for (const [name, room] of cases) {
      const named = { rooms: { join: { '!plain:v': joinedRoom({ state: [member(ALICE, 'join'), stateEvent('m.room.name', '', { name: 'Gewoon' })] }), '!odd:v': room } } };
      expect(readFirstSyncList(named, ALICE), name).toBeNull();
    }
    expect(readFirstSyncList({ rooms: { join: {} } }, ALICE)).toEqual({ summaries: [], members: new Map() });
  });

  it('stores nothing early where it gives up, and the list follows from the client as before', async () => {
    const unnamedGroup = joinedRoom({ state: [member(ALICE, 'join'), member(BOB, 'join', 'Bob'), member(CAROL, 'join', 'Carol')], timeline: [message('hoi', { ts: 1000 })] });
    const stored: number[] = [];
    const unsubscribe = useAppStore.subscribe((state) => stored.push(state.rooms.length));
    session = await signedIn({ rooms: { join: { '!unnamed:v': unnamedGroup } } }, { beforeSync: (server) => server.on('GET', /^\/api\/bridges$/, []) });
    unsubscribe();
    expect(stored.filter((length) => length > 0)).toEqual([]);
    expect(session.client.getRoom('!unnamed:v')?.name).toBe('Bob and Carol');
    await refreshRoomList();
    expect(useAppStore.getState().rooms.map((room) => room.name)).toEqual(['Bob and Carol']);
  });
});

describe('the first sync taken in slices', () => {
  it('gives the event loop a turn while the client takes in the rooms of a large answer', async () => {
    // A clock that moves a millisecond per reading makes every run of rooms a long one.
    let now = Date.now();
    vi.spyOn(Date, 'now').mockImplementation(() => (now += 1));
    const join: Record<string, object> = {};
    for (let i = 0; i < 100; i += 1) join[`!r${i}:v`] = joinedRoom({ state: [member(ALICE, 'join'), stateEvent('m.room.name', '', { name: `Kamer ${i}` })] });
    let turnTaken = false;
    let roomsAfterTurn = 0;
    session = await signedIn(
      { rooms: { join } },
      {
        beforeSync: (server) => {
          server.on('GET', /^\/api\/bridges$/, []);
          let armed = false;
          matrixClient()!.on(ClientEvent.Room, () => {
            if (turnTaken) roomsAfterTurn += 1;
            if (armed) return;
            armed = true;
            // Runs only once the client hands the thread back before the last room.
            setTimeout(() => (turnTaken = true), 0);
          });
        },
      },
    );
    expect(session.client.getRooms()).toHaveLength(100);
    expect(roomsAfterTurn).toBeGreaterThan(0);
  });
});
