// Plug points for the room-state readers that other features own: classification, running call
// and next meeting. Each feature registers its reader once at start-up; until then every room
// reads as having none.
import type { Room } from 'matrix-js-sdk';
import type { RoomClassification } from '../classification/types';
import type { ActiveCall, MeetingInfo } from '../calls/types';

/**
 * A room's current state as the readers see it: a room the client holds, or one read straight from
 * the first sync's answer before the client has taken it in.
 */
export interface RoomStateView {
  roomId: string;
  /** The content of the state event of `type` with an empty state key; undefined without one. */
  stateContent(type: string): Record<string, unknown> | undefined;
}

export function roomStateView(room: Room): RoomStateView {
  return { roomId: room.roomId, stateContent: (type) => room.currentState.getStateEvents(type, '')?.getContent() };
}

export interface RoomStateReaders {
  classification(room: RoomStateView): RoomClassification | null;
  activeCall(room: RoomStateView): ActiveCall | null;
  nextMeeting(roomId: string): MeetingInfo | null;
}

const defaults: RoomStateReaders = {
  classification: () => null,
  activeCall: () => null,
  nextMeeting: () => null,
};

let readers: RoomStateReaders = { ...defaults };

export function registerRoomStateReaders(some: Partial<RoomStateReaders>): void {
  readers = { ...readers, ...some };
}

/** Back to reading nothing; for tests. */
export function resetRoomStateReaders(): void {
  readers = { ...defaults };
}

export function roomStateReaders(): RoomStateReaders {
  return readers;
}
