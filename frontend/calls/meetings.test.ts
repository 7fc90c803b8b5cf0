import { buildRoomSummary, EventType } from '../matrix';
import { resetRoomStateReaders } from '../matrix/roomReaders';
import { joinedRoom, member, stateEvent } from '../matrix/testing/fakeHomeserver';
import { ALICE, signedIn, type TestSession } from '../matrix/testing/session';
import { activeCallFromContent, callStateContent, setCallState } from './callState';
import { cancelMeeting, chooseNextMeeting, getNextMeeting, meetingContent, scheduleMeeting } from './meetings';
import type { MeetingInfo } from './types';
import './index';

const NOW = new Date('2026-12-15T10:30:00.000Z');

function content(id: string, start: string, end: string, extra: object = {}) {
  return {
    meeting_id: id,
    title: `Meeting ${id}`,
    description: '',
    start_time: start,
    end_time: end,
    organizer: ALICE,
    organizer_name: 'Alice',
    status: 'scheduled',
    ...extra,
  };
}

describe('next meeting choice', () => {
  it.each([
    ['nothing', [], null],
    ['equal starts: the first listed wins', [content('a', '2026-12-15T12:00:00.000Z', '2026-12-15T13:00:00.000Z'), content('b', '2026-12-15T12:00:00.000Z', '2026-12-15T12:30:00.000Z')], 'a'],
    ['the earliest start, wherever it is listed', [content('a', '2026-12-16T09:00:00.000Z', '2026-12-16T10:00:00.000Z'), content('b', '2026-12-15T12:00:00.000Z', '2026-12-15T13:00:00.000Z')], 'b'],
    ['a cancelled one is skipped', [content('a', '2026-12-15T11:00:00.000Z', '2026-12-15T12:00:00.000Z', { status: 'cancelled' }), content('b', '2026-12-17T11:00:00.000Z', '2026-12-17T12:00:00.000Z')], 'b'],
    ['an ended one is skipped', [content('a', '2026-12-15T09:00:00.000Z', '2026-12-15T10:29:59.999Z'), content('b', '2026-12-17T11:00:00.000Z', '2026-12-17T12:00:00.000Z')], 'b'],
    ['a running one is still next', [content('a', '2026-12-15T10:00:00.000Z', '2026-12-15T11:00:00.000Z'), content('b', '2026-12-15T10:45:00.000Z', '2026-12-15T12:00:00.000Z')], 'a'],
    ['one ending exactly now is still next', [content('a', '2026-12-15T10:00:00.000Z', '2026-12-15T10:30:00.000Z')], 'a'],
    ['an unknown status counts as planned', [content('a', '2026-12-15T11:00:00.000Z', '2026-12-15T12:00:00.000Z', { status: 'tentative' })], 'a'],
    ['an empty (redacted) event is skipped', [{}, content('b', '2026-12-15T11:00:00.000Z', '2026-12-15T12:00:00.000Z')], 'b'],
  ])('%s', (_case, contents, expectedId) => {
    expect(chooseNextMeeting(contents, NOW)?.meetingId ?? null).toBe(expectedId);
  });

  it.each([
    ['an unparsable end', content('x', '2026-12-15T11:00:00.000Z', 'tomorrow')],
    ['an unparsable start', content('x', 'soon', '2026-12-15T12:00:00.000Z')],
    ['a missing start', { ...content('x', '', '2026-12-15T12:00:00.000Z'), start_time: undefined }],
  ])('fails on %s, which the room reader turns into none', (_case, malformed) => {
    expect(() => chooseNextMeeting([content('a', '2026-12-15T11:00:00.000Z', '2026-12-15T12:00:00.000Z'), malformed], NOW)).toThrow();
  });

  it('gives the record with no description when it is empty', () => {
    expect(chooseNextMeeting([content('a', '2026-12-15T11:00:00.000Z', '2026-12-15T12:00:00.000Z')], NOW)).toEqual({
      meetingId: 'a',
      title: 'Meeting a',
      startTime: '2026-12-15T11:00:00.000Z',
      endTime: '2026-12-15T12:00:00.000Z',
      organizer: ALICE,
      organizerName: 'Alice',
      status: 'scheduled',
    });
  });
});

describe('call state content', () => {
  const at = new Date('2026-12-15T10:00:00.123Z');
  it.each([
    [true, { active: true, livekit_room: 'lk-1', server_url: 'wss://media', started_at: '2026-12-15T10:00:00.123Z' }],
    [false, { active: false, livekit_room: 'lk-1', server_url: 'wss://media', ended_at: '2026-12-15T10:00:00.123Z' }],
  ])('active %s', (active, expected) => {
    expect(callStateContent('lk-1', 'wss://media', active, at)).toStrictEqual(expected);
  });

  it.each([
    [{ active: true, livekit_room: 'lk', server_url: 'wss://m' }, { livekitRoom: 'lk', serverUrl: 'wss://m' }],
    [{ active: false, livekit_room: 'lk', server_url: 'wss://m' }, null],
    [{ active: 'true', livekit_room: 'lk', server_url: 'wss://m' }, null],
    [{}, null],
    [null, null],
  ])('reads %j as %j', (stored, expected) => {
    expect(activeCallFromContent(stored)).toEqual(expected);
  });
});

describe('room state reads and writes', () => {
  let session: TestSession | undefined;
  afterEach(() => {
    session?.end();
    session = undefined;
    resetRoomStateReaders();
  });

  const ROOM = '!team:velmora.local';
  const future = (hours: number) => new Date(Date.now() + hours * 3_600_000).toISOString();

  it('fills the summary from the call state and the meetings once the feature is loaded', async () => {
    session = await signedIn({
      rooms: {
        join: {
          [ROOM]: joinedRoom({
            state: [
              member(ALICE, 'join'),
              stateEvent(EventType.Call, '', { active: true, livekit_room: 'lk-team', server_url: 'wss://media' }),
              stateEvent(EventType.Meeting, 'm2', content('m2', future(5), future(6))),
              stateEvent(EventType.Meeting, 'm1', content('m1', future(2), future(3))),
              stateEvent(EventType.Meeting, 'm0', content('m0', future(1), future(2), { status: 'cancelled' })),
            ],
          }),
          '!broken:velmora.local': joinedRoom({
            state: [member(ALICE, 'join'), stateEvent(EventType.Meeting, 'bad', content('bad', 'not a time', future(1)))],
          }),
        },
      },
    });
    const summary = buildRoomSummary(session.client.getRoom(ROOM)!);
    expect(summary.activeCall).toEqual({ livekitRoom: 'lk-team', serverUrl: 'wss://media' });
    expect(summary.nextMeeting?.meetingId).toBe('m1');
    expect(buildRoomSummary(session.client.getRoom('!broken:velmora.local')!).nextMeeting).toBeNull();
    expect(getNextMeeting('!unknown:velmora.local')).toBeNull();
  });

  it('writes the meeting under its id, and cancels it by rewriting only the status', async () => {
    const meeting: MeetingInfo = {
      meetingId: 'm1',
      title: 'Plan',
      startTime: '2026-12-20T10:00:00.000Z',
      endTime: '2026-12-20T11:00:00.000Z',
      organizer: ALICE,
      organizerName: 'Alice',
      status: 'scheduled',
    };
    session = await signedIn(
      { rooms: { join: { [ROOM]: joinedRoom({ state: [member(ALICE, 'join'), stateEvent(EventType.Meeting, 'm1', meetingContent(meeting))] }) } } },
      { beforeSync: (server) => server.on('PUT', /\/state\//, { event_id: '$e' }) },
    );
    await scheduleMeeting(ROOM, meeting);
    await cancelMeeting(ROOM, 'm1');
    await setCallState(ROOM, 'lk-team', 'wss://media', false);
    const writes = session.server.requestsTo('PUT', /\/state\//);
    expect(writes.map((w) => w.path)).toEqual([
      `/_matrix/client/v3/rooms/${ROOM}/state/eu.velmora.meeting/m1`,
      `/_matrix/client/v3/rooms/${ROOM}/state/eu.velmora.meeting/m1`,
      `/_matrix/client/v3/rooms/${ROOM}/state/eu.velmora.call/`,
    ]);
    expect(writes[0].body).toEqual({ ...meetingContent(meeting), description: '' });
    expect(writes[1].body).toEqual({ ...meetingContent(meeting), status: 'cancelled' });
    expect(writes[2].body).toMatchObject({ active: false, livekit_room: 'lk-team', server_url: 'wss://media' });
  });

  it.each([
    ['an unknown room', '!nowhere:velmora.local', 'm1', 'Room not found'],
    ['an unknown meeting', ROOM, 'nope', 'Meeting not found'],
  ])('refuses to cancel in %s', async (_case, roomId, meetingId, message) => {
    session = await signedIn({ rooms: { join: { [ROOM]: joinedRoom({ state: [member(ALICE, 'join')] }) } } });
    await expect(cancelMeeting(roomId, meetingId)).rejects.toThrow(message);
  });

  it('fails every write with "Not connected" without a client', async () => {
    await expect(scheduleMeeting(ROOM, {} as MeetingInfo)).rejects.toThrow('Not connected');
    await expect(cancelMeeting(ROOM, 'm1')).rejects.toThrow('Not connected');
    await expect(setCallState(ROOM, 'lk', 'wss://m', true)).rejects.toThrow('Not connected');
  });
});
