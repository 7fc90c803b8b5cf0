// Plug points for the room-state readers that other features own: classification, running call
// and next meeting. Each feature registers its reader once at start-up; until then every room
// reads as having none.
import type { Room } from 'matrix-js-sdk';
import type { RoomClassification } from '../classification/types';
import type { ActiveCall, MeetingInfo } from '../calls/types';

export interface RoomStateReaders {
  classification(room: Room): RoomClassification | null;
  activeCall(room: Room): ActiveCall | null;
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
