// A room's unread count. The homeserver reports it with each room of a classic sync; Synapse's
// sliding sync reports none (0 for every room), and the side sync that brings the real ones answers
// first long after the list shows. Until a room's count has come, a client that syncs that way
// counts the events it holds after the user's read receipt whose push rules say to notify: the
// newest event of every room, and whatever arrived since.
import { NotificationCountType, type MatrixClient, type Room } from 'matrix-js-sdk';

export interface UnreadCounts {
  notification_count?: number;
  highlight_count?: number;
}

/** Per client that counts until the homeserver reports: the rooms it has reported. */
const reportedRooms = new WeakMap<MatrixClient, Set<string>>();

/** From now on, rooms of `client` without a count from the homeserver count what the client holds. */
export function countUnreadUntilReported(client: MatrixClient): void {
  if (!reportedRooms.has(client)) reportedRooms.set(client, new Set());
}

/** Takes the homeserver's counts for `room`; from then on they are its counts. */
export function applyReportedCounts(room: Room, counts: UnreadCounts): void {
  if (typeof counts.notification_count === 'number') room.setUnreadNotificationCount(NotificationCountType.Total, counts.notification_count);
  if (typeof counts.highlight_count === 'number') room.setUnreadNotificationCount(NotificationCountType.Highlight, counts.highlight_count);
  reportedRooms.get(room.client)?.add(room.roomId);
}

/** The unread events the client holds in `room`: the newest ones the user has neither read nor sent that notify. */
function heldUnreadCount(room: Room): number {
  const userId = room.client.getUserId();
  if (!userId) return 0;
  const events = room.getLiveTimeline().getEvents();
  let count = 0;
  for (let i = events.length - 1; i >= 0; i--) {
    const event = events[i];
    // What the user sent last, they have read up to.
    if (event.getSender() === userId || room.hasUserReadEvent(userId, event.getId()!)) break;
    if (room.client.getPushActionsForEvent(event)?.notify) count += 1;
  }
  return count;
}

export function unreadCount(room: Room): number {
  const reported = reportedRooms.get(room.client);
  if (reported && !reported.has(room.roomId)) return heldUnreadCount(room);
  return room.getUnreadNotificationCount(NotificationCountType.Total);
}
