// Which rooms of a client changed since the conversation list last read them, from the client's own
// reports. The list then rebuilds only those summaries: on an account of thousands of rooms a sync
// usually touches a handful.
import {
  ClientEvent,
  EventType as SdkEventType,
  RoomEvent,
  RoomStateEvent,
  type MatrixClient,
  type MatrixEvent,
  type Room,
} from 'matrix-js-sdk';

export interface RoomChanges {
  /** Everything must be read again: the first build, or a change that every summary depends on. */
  all: boolean;
  rooms: Set<string>;
}

const tracked = new WeakMap<MatrixClient, RoomChanges>();

// Reports that name their room as the second argument: (event, room) or (room).
const ROOM_REPORTS = [RoomEvent.Timeline, RoomEvent.Receipt, RoomEvent.Redaction, RoomEvent.LocalEchoUpdated] as const;

function track(client: MatrixClient): RoomChanges {
  const changes: RoomChanges = { all: true, rooms: new Set() };
  const note = (roomId: string | undefined | null) => {
    if (roomId) changes.rooms.add(roomId);
  };
  // Reports only the room itself emits (the client does not pass them on): `this` is that room.
  const noteThisRoom = function (this: Room) {
    note(this.roomId);
  };
  const watchRoom = (room: Room) => {
    room.on(RoomEvent.UnreadNotifications, noteThisRoom);
    room.on(RoomEvent.Summary, noteThisRoom);
  };
  for (const room of client.getRooms()) watchRoom(room);

  client.on(ClientEvent.Room, (room) => {
    watchRoom(room);
    note(room.roomId);
  });
  client.on(ClientEvent.DeleteRoom, note);
  for (const report of ROOM_REPORTS) {
    (client as unknown as { on(report: string, handler: (event: MatrixEvent, room?: Room) => void): void }).on(
      report,
      (event, room) => note(room?.roomId ?? event.getRoomId()),
    );
  }
  client.on(RoomEvent.MyMembership, (room) => note(room.roomId));
  client.on(RoomEvent.Name, (room) => note(room.roomId));
  client.on(RoomEvent.TimelineReset, (room) => note(room?.roomId));
  client.on(RoomStateEvent.Events, (event) => note(event.getRoomId()));
  // Also members fetched afterwards (members are lazy-loaded): a direct chat is named after its partner.
  client.on(RoomStateEvent.Members, (_event, state) => note(state.roomId));
  client.on(ClientEvent.AccountData, (event) => {
    // Which rooms are direct chats is read for every summary.
    if (event.getType() === SdkEventType.Direct) changes.all = true;
  });
  tracked.set(client, changes);
  return changes;
}

/**
 * The changes of `client` since the last call, and a fresh start for the next ones. The first call
 * for a client starts watching it and reports everything as changed.
 */
export function takeRoomChanges(client: MatrixClient): RoomChanges {
  const changes = tracked.get(client) ?? track(client);
  const taken = { all: changes.all, rooms: changes.rooms };
  changes.all = false;
  changes.rooms = new Set();
  return taken;
}

/** Makes the next list build read every room again (e.g. after another feature's reader changed). */
export function markAllRoomsChanged(client: MatrixClient): void {
  const changes = tracked.get(client);
  if (changes) changes.all = true;
}
