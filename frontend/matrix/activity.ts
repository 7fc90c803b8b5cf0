// What a single client report means for the store: notifications, the incoming-call prompt,
// typing and presence. Plain functions of the event and the store, bound by the sync listener.
import type { MatrixClient, MatrixEvent, Room, RoomMember, User } from 'matrix-js-sdk';
import { useAppStore } from '../store';
import { EventType } from './eventTypes';
import { localpart, logDebug, memberDisplayName } from './client';
import { playMentionSound, playMessageSound } from './sounds';
import { notificationPreview } from './notificationPreview';
import { roomStateReaders, roomStateView } from './roomReaders';

/** Events received longer ago than this (initial sync, pagination) never notify. */
export const RECENT_EVENT_MS = 30_000;
const FALLBACK_ROOM_NAME = 'Gesprek';
const FALLBACK_SENDER_NAME = 'Onbekend';

function roomDisplayName(client: MatrixClient, roomId: string, room = client.getRoom(roomId)): string {
  return room?.name || FALLBACK_ROOM_NAME;
}

function senderDisplayName(client: MatrixClient, roomId: string, senderId: string, room = client.getRoom(roomId)): string {
  const member = room?.getMember(senderId);
  if (member) return memberDisplayName(member);
  return localpart(senderId) || FALLBACK_SENDER_NAME;
}

function mentionsUser(event: MatrixEvent, userId: string): boolean {
  const userIds = event.getContent()['m.mentions']?.user_ids;
  return Array.isArray(userIds) && userIds.includes(userId);
}

/**
 * A mention notifies even in the open conversation; a plain message only elsewhere. `room` is the room
 * the client reports the event in: a room joined in this very sync reports its events before the
 * client lists it.
 */
export function notifyForTimelineEvent(client: MatrixClient, event: MatrixEvent, reportedRoom?: Room | null, now = Date.now()): void {
  if (event.getType() !== EventType.RoomMessage) return;
  const roomId = event.getRoomId();
  const senderId = event.getSender() ?? '';
  logDebug('New message in', roomId, 'from', senderId);

  const ownUserId = client.getUserId();
  // The local timestamp is the arrival time minus the age the server reported.
  if (!roomId || now - event.localTimestamp >= RECENT_EVENT_MS || senderId === ownUserId) return;

  const mentioned = ownUserId !== null && mentionsUser(event, ownUserId);
  const store = useAppStore.getState();
  if (!mentioned && store.activeRoomId === roomId) return;

  const room = reportedRoom ?? client.getRoom(roomId);
  // Without the room's state its classification is unknown, and so is whether content may show.
  const preview = room ? notificationPreview(event.getContent().body, roomStateReaders().classification(roomStateView(room))) : '';
  store.addNotification({
    type: mentioned ? 'mention' : 'message',
    roomId,
    roomName: roomDisplayName(client, roomId, room),
    senderName: senderDisplayName(client, roomId, senderId, room),
    preview,
    timestamp: now,
  });
  // The sound plays even when the store dropped the notification as a repeat.
  if (mentioned) playMentionSound();
  else playMessageSound();
}

/** A call starting elsewhere rings; a call ending in the ringing room stops the ring. */
export function applyCallState(client: MatrixClient, event: MatrixEvent): void {
  const roomId = event.getRoomId();
  if (event.getType() !== EventType.Call || !roomId) return;
  const store = useAppStore.getState();
  if (event.getContent().active === true) {
    if (store.activeRoomId !== roomId) {
      store.setIncomingCall({ roomId, roomName: roomDisplayName(client, roomId) });
    }
  } else if (store.incomingCall?.roomId === roomId) {
    store.setIncomingCall(null);
  }
}

export function applyTyping(client: MatrixClient, event: MatrixEvent, member: RoomMember | undefined): void {
  const roomId = member?.roomId ?? event.getRoomId();
  const room = roomId ? client.getRoom(roomId) : null;
  if (!room) return;
  const ownUserId = client.getUserId();
  const userIds: unknown = event.getContent().user_ids;
  const names = (Array.isArray(userIds) ? userIds : [])
    .filter((userId): userId is string => typeof userId === 'string' && userId !== ownUserId)
    .map((userId) => {
      const typist = room.getMember(userId);
      return typist ? memberDisplayName(typist) : localpart(userId);
    });
  useAppStore.getState().setTypingUsers(room.roomId, names);
}

const STATUS_VALUES = new Set(['in_meeting', 'do_not_disturb', 'lunch', 'off_day']);
const PRESENCE_VALUES = new Set(['online', 'offline', 'unavailable']);

/** A known status message wins over the presence itself; unknown values change nothing. */
export function applyPresence(event: MatrixEvent | undefined, user: User | undefined): void {
  const userId = user?.userId ?? event?.getSender();
  if (!userId) return;
  const content = event?.getContent() ?? {};
  const statusMessage = content.status_msg ?? user?.presenceStatusMsg;
  const presence = content.presence ?? user?.presence;
  const store = useAppStore.getState();
  if (typeof statusMessage === 'string' && STATUS_VALUES.has(statusMessage)) store.setPresence(userId, statusMessage);
  else if (typeof presence === 'string' && PRESENCE_VALUES.has(presence)) store.setPresence(userId, presence);
}
