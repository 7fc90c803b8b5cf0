// One joined room as the conversation list sees it.
import { EventType as SdkEventType, type MatrixClient, type Room } from 'matrix-js-sdk';
import { memberDisplayName } from './client';
import { roomStateReaders } from './roomReaders';
import { unreadCount } from './unreadCount';
import type { RoomSummary } from './types';

export const UNNAMED_ROOM = 'Naamloos gesprek';

/** What every summary of one rebuild shares; read once per rebuild, not once per room. */
export interface SummaryContext {
  ownUserId: string | null;
  directRoomIds: Set<string>;
}

export function summaryContext(client: MatrixClient): SummaryContext {
  const directRoomIds = new Set<string>();
  const content = client.getAccountData(SdkEventType.Direct)?.getContent<Record<string, unknown>>() ?? {};
  for (const roomIds of Object.values(content)) {
    if (Array.isArray(roomIds)) for (const id of roomIds) if (typeof id === 'string') directRoomIds.add(id);
  }
  return { ownUserId: client.getUserId(), directRoomIds };
}

/**
 * Listed in m.direct, or else a room without a name or public alias whose joined and invited members
 * are exactly two (so a chat whose partner has not yet joined counts too). A named room is a group
 * someone made on purpose, even with two members; listing it under the partner's name would hide it.
 */
export function isDirectRoom(room: Room, context: SummaryContext): boolean {
  if (context.directRoomIds.has(room.roomId)) return true;
  if (room.getCanonicalAlias() || hasOwnName(room)) return false;
  const joined = room.getJoinedMemberCount();
  return joined <= 2 && joined + room.getInvitedMemberCount() === 2;
}

function hasOwnName(room: Room): boolean {
  const name = room.currentState.getStateEvents(SdkEventType.RoomName, '')?.getContent().name;
  return typeof name === 'string' && name !== '';
}

function roomTopic(room: Room): string | undefined {
  const topic = room.currentState.getStateEvents(SdkEventType.RoomTopic, '')?.getContent().topic;
  // An empty topic is how Matrix removes one.
  return typeof topic === 'string' && topic !== '' ? topic : undefined;
}

/** A reader of another feature that fails gives "none" for this room rather than breaking the list. */
function readSafely<A, T>(read: (argument: A) => T | null, argument: A): T | null {
  try {
    return read(argument);
  } catch {
    return null;
  }
}

export function buildRoomSummary(room: Room, context: SummaryContext = summaryContext(room.client)): RoomSummary {
  const isDirect = isDirectRoom(room, context);
  let name = room.name || UNNAMED_ROOM;
  let dmAvatarUrl: string | undefined;
  if (isDirect) {
    // Only a partner who has joined names the chat; one who is merely invited leaves the room's name.
    // A sliding sync sends a partner who has not written lately as the room's hero, not as a member.
    const partner =
      room.getJoinedMembers().find((member) => member.userId !== context.ownUserId) ??
      (room.getJoinedMemberCount() === 2 ? room.getAvatarFallbackMember() : undefined);
    if (partner) {
      name = memberDisplayName(partner);
      dmAvatarUrl = partner.getMxcAvatarUrl() ?? undefined;
    }
  }

  const events = room.getLiveTimeline().getEvents();
  const last = events[events.length - 1];
  const body = last?.getContent().body;

  const readers = roomStateReaders();

  const summary: RoomSummary = {
    roomId: room.roomId,
    name,
    isDirect,
    classification: readSafely(readers.classification, room),
    unreadCount: unreadCount(room),
    memberCount: room.getJoinedMemberCount(),
    isArchived: false,
    activeCall: readSafely(readers.activeCall, room),
    nextMeeting: readSafely(readers.nextMeeting, room.roomId),
  };
  const topic = roomTopic(room);
  if (topic !== undefined) summary.topic = topic;
  if (typeof body === 'string') summary.lastMessage = body;
  if (last) summary.lastMessageTime = new Date(last.getTs());
  if (dmAvatarUrl) summary.dmAvatarUrl = dmAvatarUrl;
  return summary;
}
