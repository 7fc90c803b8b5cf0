import { MatrixEvent, type MatrixClient } from 'matrix-js-sdk';
import { EventType } from '../matrix';
import { applyCallState } from '../matrix/activity';
import { useAppStore } from '../store';

const A = '!a:velmora.local';
const B = '!b:velmora.local';
const C = '!c:velmora.local';
const names: Record<string, string> = { [A]: 'Room A', [B]: 'Project B' };
// Only the room name is read from the client; room C has none.
const client = { getRoom: (roomId: string) => ({ name: names[roomId] ?? '' }) } as unknown as MatrixClient;

function callEvent(roomId: string | undefined, content: object) {
  return new MatrixEvent({ type: EventType.Call, state_key: '', room_id: roomId, sender: '@bob:velmora.local', content });
}

describe('incoming call rule', () => {
  afterEach(() => useAppStore.setState({ activeRoomId: null, incomingCall: null }));

  it.each([
    ['a call starting elsewhere rings', A, null, B, { active: true }, { roomId: B, roomName: 'Project B' }],
    ['a call starting in the open room does not', B, null, B, { active: true }, null],
    ['a newer call replaces the earlier one', A, { roomId: B, roomName: 'Project B' }, C, { active: true }, { roomId: C, roomName: 'Gesprek' }],
    ['the ringing call ending clears it', A, { roomId: B, roomName: 'Project B' }, B, { active: false }, null],
    ['a missing flag counts as ended', A, { roomId: B, roomName: 'Project B' }, B, {}, null],
    ['another room ending leaves it', A, { roomId: B, roomName: 'Project B' }, C, { active: false }, { roomId: B, roomName: 'Project B' }],
    ['a flag that is not literally true does not ring', A, null, B, { active: 'true' }, null],
    ['an event without a room changes nothing', A, { roomId: B, roomName: 'Project B' }, undefined, { active: true }, { roomId: B, roomName: 'Project B' }],
  ])('%s', (_case, activeRoomId, before, roomId, content, after) => {
    useAppStore.setState({ activeRoomId, incomingCall: before });
    applyCallState(client, callEvent(roomId, content));
    expect(useAppStore.getState().incomingCall).toEqual(after);
  });
});
