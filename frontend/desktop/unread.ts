import type { RoomSummary } from '../matrix/types';

/** Conversations with at least one unread message: the number the launcher badge shows. */
export function unreadConversationCount(rooms: readonly Pick<RoomSummary, 'unreadCount'>[]): number {
  return rooms.reduce((n, room) => (room.unreadCount > 0 ? n + 1 : n), 0);
}
