// One joined room as the conversation list sees it.
import { EventType as SdkEventType, type MatrixClient, type Room } from 'matrix-js-sdk';
import { memberDisplayName } from './client';
import { roomStateReaders, roomStateView, type RoomStateView } from './roomReaders';
import { unreadCount } from './unreadCount';
import type { RoomSummary } from './types';

export const UNNAMED_ROOM = 'Naamloos gesprek';

/** What every summary of one rebuild shares; read once per rebuild, not once per room. */
export interface SummaryContext {
  ownUserId: string | null;
  directRoomIds: Set<string>;
}

export function summaryContext(client: MatrixClient): SummaryContext {
  return contextOf(client.getUserId(), client.getAccountData(SdkEventType.Direct)?.getContent());
}

/** The context from the user's id and the content of their m.direct account data. */
export function contextOf(ownUserId: string | null, direct: unknown): SummaryContext {
  const directRoomIds = new Set<string>();
  if (direct !== null && typeof direct === 'object') {
    for (const roomIds of Object.values(direct)) {
      if (Array.isArray(roomIds)) for (const id of roomIds) if (typeof id === 'string') directRoomIds.add(id);
    }
  }
  return { ownUserId, directRoomIds };
}

/**
 * Listed in m.direct, or else a room without a name or public alias whose joined and invited members
 * are exactly two (so a chat whose partner has not yet joined counts too). A named room is a group
 * someone made on purpose, even with two members; listing it under the partner's name would hide it.
 */
export function isDirectRoom(context: SummaryContext, state: RoomStateView, joined: number, invited: number): boolean {
  if (context.directRoomIds.has(state.roomId)) return true;
  if (state.stateContent(SdkEventType.RoomCanonicalAlias)?.alias || hasOwnName(state)) return false;
  return joined <= 2 && joined + invited === 2;
}

function hasOwnName(state: RoomStateView): boolean {
  const name = state.stateContent(SdkEventType.RoomName)?.name;
  return typeof name === 'string' && name !== '';
}

function roomTopic(state: RoomStateView): string | undefined {
  const topic = state.stateContent(SdkEventType.RoomTopic)?.topic;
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

/** What a summary is made of, read from the client's room or from the first sync's answer. */
export interface SummaryParts {
  state: RoomStateView;
  /** The name the list shows: the partner's for a direct chat, else the room's own. */
  name: string;
  isDirect: boolean;
  unreadCount: number;
  memberCount: number;
  /** The newest event of the live timeline. */
  last?: { content: Record<string, unknown>; ts: number };
  dmAvatarUrl?: string;
}

export function assembleSummary({ state, name, isDirect, unreadCount, memberCount, last, dmAvatarUrl }: SummaryParts): RoomSummary {
  const readers = roomStateReaders();
  const summary: RoomSummary = {
    roomId: state.roomId,
    name,
    isDirect,
    classification: readSafely(readers.classification, state),
    unreadCount,
    memberCount,
    isArchived: false,
    activeCall: readSafely(readers.activeCall, state),
    nextMeeting: readSafely(readers.nextMeeting, state.roomId),
  };
  const topic = roomTopic(state);
  if (topic !== undefined) summary.topic = topic;
  const body = last?.content.body;
  if (typeof body === 'string') summary.lastMessage = body;
  if (last) summary.lastMessageTime = new Date(last.ts);
  if (dmAvatarUrl) summary.dmAvatarUrl = dmAvatarUrl;
  return summary;
}

export function buildRoomSummary(room: Room, context: SummaryContext = summaryContext(room.client)): RoomSummary {
  const state = roomStateView(room);
  const isDirect = isDirectRoom(context, state, room.getJoinedMemberCount(), room.getInvitedMemberCount());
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
  const newest = events[events.length - 1];
  const last = newest ? { content: newest.getContent(), ts: newest.getTs() } : undefined;
  return assembleSummary({ state, name, isDirect, unreadCount: unreadCount(room), memberCount: room.getJoinedMemberCount(), last, dmAvatarUrl });
}
