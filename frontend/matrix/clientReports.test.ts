import { afterEach, describe, expect, it } from 'vitest';
import { EventEmitter } from 'node:events';
import { RoomStateEvent, type MatrixEvent, type RoomState } from 'matrix-js-sdk';
import { ReEmitter } from 'matrix-js-sdk/lib/ReEmitter';
import { joinedRoom, member, stateEvent } from './testing/fakeHomeserver';
import { ALICE, signedIn, type TestSession } from './testing/session';

let session: TestSession;
afterEach(() => session?.end());

const ROOMS = ['!one:velmora.local', '!two:velmora.local'];

function eachRoom(room: (roomId: string) => object) {
  return { rooms: { join: Object.fromEntries(ROOMS.map((roomId) => [roomId, room(roomId)])) } };
}

describe('reports of the rooms, heard on the client', () => {
  it('come once per change, each with the state of its own room as the source', async () => {
    session = await signedIn(eachRoom(() => joinedRoom({ state: [member(ALICE, 'join')] })));
    const heard: Array<[string | undefined, string]> = [];
    session.client.on(RoomStateEvent.Events, (event: MatrixEvent, _state: RoomState, _previous: MatrixEvent | null, ...source: unknown[]) => {
      heard.push([event.getRoomId(), (source[0] as RoomState).roomId]);
    });

    await session.sync(eachRoom((roomId) => joinedRoom({ timeline: [stateEvent('m.room.topic', '', { topic: roomId })] })));

    expect(heard).toEqual(ROOMS.map((roomId) => [roomId, roomId]));
  });

  it('come once from a source forwarded twice, and no more once it stops', () => {
    const target = new EventEmitter();
    const source = new EventEmitter();
    const heard: unknown[][] = [];
    target.on('change', (...args: unknown[]) => heard.push(args));
    const forwarding = new ReEmitter(target);

    forwarding.reEmit(source, ['change']);
    forwarding.reEmit(source, ['change']);
    source.emit('change', 1);
    forwarding.stopReEmitting(source, ['change']);
    source.emit('change', 2);

    expect(heard).toEqual([[1, source]]);
  });
});
