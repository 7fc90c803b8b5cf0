// The classic sync beside sliding sync, for what Synapse's sliding sync does not carry: presence,
// and each room's unread counts (it answers 0 for every room). It asks for the newest event of each
// room only so that a room with news is in the answer, and for no state, no account data and of the
// ephemeral events only receipts (a receipt of the user's own changes the counts). Its first answer
// costs the homeserver as much as a classic first sync, but the list already shows by then; the
// later ones carry only the rooms that changed. Presence goes to the client's users as the classic
// sync delivers it, so the listener reads one source whichever sync runs.
import { ClientEvent, Method, User, type IEvent, type MatrixClient, type Room } from 'matrix-js-sdk';
import { logDebug } from './client';
import { retryDelayMs } from './retry';
import { scheduleRoomListRefresh } from './roomList';
import { applyReportedCounts, type UnreadCounts } from './unreadCount';

export const SIDE_SYNC_FILTER = {
  room: { timeline: { limit: 1 }, state: { types: [] as string[] }, ephemeral: { types: ['m.receipt'] }, account_data: { types: [] as string[] } },
  account_data: { types: [] as string[] },
};

const LONG_POLL_MS = 30_000;

interface SideSyncResponse {
  next_batch: string;
  presence?: { events?: Partial<IEvent>[] };
  rooms?: { join?: Record<string, { unread_notifications?: UnreadCounts }> };
}

/** Hands one answer's presence events to the client's users. */
function deliverPresence(client: MatrixClient, events: Partial<IEvent>[]): void {
  const mapEvent = client.getEventMapper();
  for (const raw of events) {
    const event = mapEvent(raw);
    const userId = event.getContent().user_id ?? event.getSender();
    if (typeof userId !== 'string') continue;
    let user = client.store.getUser(userId);
    if (!user) {
      user = User.createUser(userId, client);
      client.store.storeUser(user);
    }
    user.setPresenceEvent(event);
    client.emit(ClientEvent.Event, event);
  }
}

/**
 * Follows presence and unread counts for as long as `client` runs. Counts of a room the sliding sync
 * has not brought yet wait for it. Failures wait 1, 2, 4 … 30 s; the loop ends with the client (a
 * token renewal's replacement starts its own).
 */
export async function followSideSync(client: MatrixClient): Promise<void> {
  const waiting = new Map<string, UnreadCounts>();
  const onRoom = (room: Room) => {
    const counts = waiting.get(room.roomId);
    if (counts) applyReportedCounts(room, counts);
    waiting.delete(room.roomId);
  };
  client.on(ClientEvent.Room, onRoom);
  const filter = JSON.stringify(SIDE_SYNC_FILTER);
  let since: string | undefined;
  let failures = 0;
  try {
    while (client.clientRunning) {
      try {
        const params: Record<string, string> = { filter, timeout: String(since ? LONG_POLL_MS : 0) };
        if (since) params.since = since;
        const response = await client.http.authedRequest<SideSyncResponse>(Method.Get, '/sync', params, undefined, {
          localTimeoutMs: LONG_POLL_MS + 10_000,
        });
        failures = 0;
        since = response.next_batch;
        if (!client.clientRunning) return;
        deliverPresence(client, response.presence?.events ?? []);
        const rooms = Object.entries(response.rooms?.join ?? {});
        for (const [roomId, { unread_notifications: counts }] of rooms) {
          if (!counts) continue;
          const room = client.getRoom(roomId);
          if (room) applyReportedCounts(room, counts);
          else waiting.set(roomId, counts);
        }
        if (rooms.length > 0) scheduleRoomListRefresh();
      } catch (error) {
        if (!client.clientRunning) return;
        failures += 1;
        logDebug('Side sync failed:', error);
        await new Promise((resolve) => setTimeout(resolve, retryDelayMs(failures)));
      }
    }
  } finally {
    client.off(ClientEvent.Room, onRoom);
  }
}
