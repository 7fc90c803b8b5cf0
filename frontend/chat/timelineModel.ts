// The timeline list model: which events of a room become rows, how one row is built from the
// Matrix client's room, and how live reports change the list. The functions read the client's
// Room and MatrixEvent objects and change nothing in them.
import type { MatrixEvent, Room } from 'matrix-js-sdk';
import { EventType, MsgType, RelationType } from '../matrix/eventTypes';
import { localpart, memberDisplayName } from '../matrix/client';
import { stripReplyFallback } from './text';
import type { MediaInfo, ReactionEntry, ReplyQuote, TimelineMessage, TimelineMessageType } from './types';

export const REPLY_QUOTE_LIMIT = 200;

const TYPE_OF_MSGTYPE: Record<string, TimelineMessageType> = {
  [MsgType.Image]: 'image',
  [MsgType.File]: 'file',
  [MsgType.Audio]: 'audio',
  [MsgType.Video]: 'video',
  'm.notice': 'notice',
};
const MEDIA_TYPES = new Set<TimelineMessageType>(['image', 'file', 'audio', 'video']);

type Content = Record<string, unknown>;
const str = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);
const num = (value: unknown): number | undefined => (typeof value === 'number' ? value : undefined);
const record = (value: unknown): Content | undefined =>
  value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Content) : undefined;

function relatesTo(content: Content): Content | undefined {
  return record(content['m.relates_to']);
}

/** An edit (`m.replace`) is never a row of its own; it changes the row it replaces. */
export function isEdit(event: MatrixEvent): boolean {
  return relatesTo(event.getOriginalContent())?.rel_type === RelationType.Replace;
}

/** Only messages become rows: no state, reactions, redactions, encrypted or custom events, no edits. */
export function isShownEvent(event: MatrixEvent): boolean {
  return event.getType() === EventType.RoomMessage && !isEdit(event);
}

function replyTargetId(content: Content): string | undefined {
  return str(record(relatesTo(content)?.['m.in_reply_to'])?.event_id);
}

function senderName(room: Room, userId: string): string {
  const member = room.getMember(userId);
  return member ? memberDisplayName(member) : localpart(userId);
}

/** What a row needs to know of the whole room; made once per list build, not once per row. */
export interface RoomIndex {
  room: Room;
  ownUserId: string | null;
  /** The reactions of a message; aggregated once for the whole room, or per row for a single row. */
  reactionsOf(eventId: string): ReactionEntry[] | undefined;
  /** Read receipts of the other joined members: the event they point at and their time. */
  othersReceipts: { eventId: string; ts: number }[];
  /** A reply target: first among the shown live timeline, then the unfiltered one. */
  findEvent(eventId: string): MatrixEvent | undefined;
}

function liveEvents(room: Room): MatrixEvent[] {
  return room.getLiveTimeline().getEvents();
}

function unfilteredLiveEvents(room: Room): MatrixEvent[] {
  return room.getUnfilteredTimelineSet().getLiveTimeline().getEvents();
}

/**
 * The room facts for building rows. For the whole list (`only` absent) reactions and reply targets
 * are gathered once for all; for a few new rows (`only`: their ids) a narrower pass is cheaper.
 */
export function indexRoom(room: Room, ownUserId: string | null, only?: ReadonlySet<string>): RoomIndex {
  let findEvent: RoomIndex['findEvent'];
  const reactions = only ? collectReactionsFor(room, only) : collectReactions(room);
  const reactionsOf: RoomIndex['reactionsOf'] = (id) => reactions.get(id);
  if (!only) {
    const byId = new Map<string, MatrixEvent>();
    // Shown events go in last, so that they win over the unfiltered timeline's for the same id.
    for (const event of unfilteredLiveEvents(room)) byId.set(event.getId() ?? '', event);
    for (const event of liveEvents(room)) byId.set(event.getId() ?? '', event);
    findEvent = (id) => byId.get(id);
  } else {
    findEvent = (id) =>
      liveEvents(room).find((e) => e.getId() === id) ?? unfilteredLiveEvents(room).find((e) => e.getId() === id);
  }
  return {
    room,
    ownUserId,
    reactionsOf,
    othersReceipts: collectOthersReceipts(room, ownUserId),
    findEvent,
  };
}

function collectOthersReceipts(room: Room, ownUserId: string | null): RoomIndex['othersReceipts'] {
  const receipts: RoomIndex['othersReceipts'] = [];
  for (const member of room.getJoinedMembers()) {
    if (member.userId === ownUserId) continue;
    const receipt = room.getReadReceiptForUserId(member.userId);
    if (receipt) receipts.push({ eventId: receipt.eventId, ts: receipt.data?.ts ?? 0 });
  }
  return receipts;
}

function relationOf(event: MatrixEvent): { target?: string; key?: string } | null {
  const relation = relatesTo(event.getContent());
  if (relation?.rel_type !== RelationType.Annotation) return null;
  return { target: str(relation.event_id), key: str(relation.key) };
}

/** Adds (target, key, sender) once: a missing part is ignored, a known sender is not added again. */
function addReaction(byTarget: Map<string, ReactionEntry[]>, target?: string, key?: string, sender?: string): void {
  if (!target || !key || !sender) return;
  let entries = byTarget.get(target);
  if (!entries) byTarget.set(target, (entries = []));
  let entry = entries.find((e) => e.key === key);
  if (!entry) entries.push((entry = { key, senders: [] }));
  if (!entry.senders.includes(sender)) entry.senders.push(sender);
}

function reactionTimelines(room: Room): MatrixEvent[][] {
  const shown = liveEvents(room);
  const unfiltered = unfilteredLiveEvents(room);
  return unfiltered === shown ? [shown] : [unfiltered, shown];
}

/**
 * Reactions of the room by target event: every `m.reaction` annotation of the live timelines, and
 * every annotation the client has aggregated for a message. Each user counts once per key; keys
 * keep the order in which they were first seen.
 */
export function collectReactions(room: Room): Map<string, ReactionEntry[]> {
  const byTarget = new Map<string, ReactionEntry[]>();
  for (const timeline of reactionTimelines(room)) {
    for (const event of timeline) {
      if (event.getType() !== EventType.Reaction) continue;
      const relation = relationOf(event);
      if (relation) addReaction(byTarget, relation.target, relation.key, event.getSender());
    }
  }
  for (const event of liveEvents(room)) {
    if (event.getType() !== EventType.RoomMessage) continue;
    const id = event.getId();
    if (id) addAggregated(byTarget, room, id);
  }
  return byTarget;
}

function addAggregated(byTarget: Map<string, ReactionEntry[]>, room: Room, id: string): void {
  const relations = room.relations.getChildEventsForEvent(id, RelationType.Annotation, EventType.Reaction);
  for (const annotation of relations?.getRelations() ?? []) {
    const relation = relationOf(annotation);
    if (relation) addReaction(byTarget, id, relation.key, annotation.getSender());
  }
}

/**
 * The same aggregation for a few messages only: what new rows need, without walking the client's
 * aggregations of every other message.
 */
export function collectReactionsFor(room: Room, eventIds: ReadonlySet<string>): Map<string, ReactionEntry[]> {
  const byTarget = new Map<string, ReactionEntry[]>();
  for (const timeline of reactionTimelines(room)) {
    for (const event of timeline) {
      if (event.getType() !== EventType.Reaction) continue;
      const relation = relationOf(event);
      if (relation?.target && eventIds.has(relation.target)) addReaction(byTarget, relation.target, relation.key, event.getSender());
    }
  }
  for (const id of eventIds) addAggregated(byTarget, room, id);
  return byTarget;
}

/** The quoted message of a reply: the target's own text (never an edit), without its quote, cut at 200. */
export function buildReplyQuote(index: Pick<RoomIndex, 'room' | 'findEvent'>, targetId: string): ReplyQuote {
  const target = index.findEvent(targetId);
  if (!target) return { eventId: targetId, sender: '', senderDisplayName: '...', body: '' };
  const sender = target.getSender() ?? '';
  const own = str(target.getOriginalContent().body) ?? '';
  const body = stripReplyFallback(own);
  return {
    eventId: targetId,
    sender,
    senderDisplayName: senderName(index.room, sender),
    body: body.length > REPLY_QUOTE_LIMIT ? `${body.slice(0, REPLY_QUOTE_LIMIT)}…` : body,
  };
}

function mediaInfoOf(info: Content | undefined): MediaInfo | undefined {
  if (!info) return undefined;
  return {
    mimetype: str(info.mimetype),
    w: num(info.w),
    h: num(info.h),
    size: num(info.size),
    thumbnailUrl: str(info.thumbnail_url),
  };
}

/** The new content of the latest edit the client holds for the message from its own sender. */
function heldReplacement(room: Room, event: MatrixEvent): Content | undefined {
  const id = event.getId();
  if (!id) return undefined;
  let latest: MatrixEvent | undefined;
  for (const edit of room.relations.getChildEventsForEvent(id, RelationType.Replace, EventType.RoomMessage)?.getRelations() ?? []) {
    if (edit.getSender() !== event.getSender() || edit.isRedacted() || !record(edit.getContent()['m.new_content'])) continue;
    if (!latest || edit.getTs() > latest.getTs()) latest = edit;
  }
  return latest ? record(latest.getContent()['m.new_content']) : undefined;
}

export function buildTimelineMessage(index: RoomIndex, event: MatrixEvent): TimelineMessage {
  const { room } = index;
  const eventId = event.getId() ?? '';
  const sender = event.getSender() ?? '';
  const member = room.getMember(sender);
  const own = event.getOriginalContent();
  // The client applies a valid replacement (same sender as the original) to getContent(), but only
  // some time after the message arrived when its edit came first, as older history does (newest first).
  const applied = !!event.replacingEventId() && !event.isRedacted();
  const held = applied || event.isRedacted() ? undefined : heldReplacement(room, event);
  const edited = applied || held !== undefined;
  const content = held ?? event.getContent();
  const timestamp = new Date(event.getTs());

  let body = str(content.body) ?? '';
  const replyTarget = replyTargetId(own);
  if (replyTarget !== undefined) body = stripReplyFallback(body);

  const type = TYPE_OF_MSGTYPE[str(content.msgtype) ?? ''] ?? 'text';
  const message: TimelineMessage = {
    eventId,
    roomId: room.roomId,
    sender,
    senderDisplayName: member ? memberDisplayName(member) : localpart(sender),
    body,
    timestamp,
    type,
    edited,
  };
  const avatar = member?.getMxcAvatarUrl();
  if (avatar) message.senderAvatarUrl = avatar;
  if (MEDIA_TYPES.has(type)) {
    const url = str(content.url);
    if (url !== undefined) message.mediaUrl = url;
    message.filename = str(content.filename) ?? str(content.body);
    const info = mediaInfoOf(record(content.info));
    if (info) message.mediaInfo = info;
  }
  if (replyTarget !== undefined) message.replyTo = buildReplyQuote(index, replyTarget);
  // A deleted message keeps no reactions: they would hang under a row with nothing in it.
  const reactions = event.isRedacted() ? undefined : index.reactionsOf(eventId);
  if (reactions?.length) message.reactions = reactions;
  if (index.ownUserId !== null && sender === index.ownUserId) {
    const ts = timestamp.getTime();
    message.readStatus = index.othersReceipts.some((r) => r.eventId === eventId || r.ts >= ts) ? 'read' : 'sent';
  }
  if (event.isRedacted()) message.redacted = true;
  return message;
}

/** The whole list of a room, in timeline order. */
export function buildTimeline(room: Room, ownUserId: string | null): TimelineMessage[] {
  const index = indexRoom(room, ownUserId);
  return liveEvents(room).filter(isShownEvent).map((event) => buildTimelineMessage(index, event));
}

// ---- Live updates. Each returns the same list when nothing changed, and keeps unchanged rows as
// ---- they were, so that a keyed view redraws only the rows that did change.

function sameReactions(a: ReactionEntry[] | undefined, b: ReactionEntry[] | undefined): boolean {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  return a.every((e, i) => e.key === b[i].key && e.senders.length === b[i].senders.length && e.senders.every((s, j) => s === b[i].senders[j]));
}

/** Gives every row its entry of a fresh aggregation (absent where it has none). */
export function applyReactions(list: TimelineMessage[], reactions: Map<string, ReactionEntry[]>): TimelineMessage[] {
  let changed = false;
  const next = list.map((row) => {
    const entries = row.redacted ? undefined : reactions.get(row.eventId);
    const wanted = entries?.length ? entries : undefined;
    if (sameReactions(row.reactions, wanted)) return row;
    changed = true;
    const { reactions: _old, ...rest } = row;
    return wanted ? { ...rest, reactions: wanted } : rest;
  });
  return changed ? next : list;
}

/**
 * An edit changes the text of the row it replaces, only when its sender wrote that row. Type and
 * media stay as they were.
 */
export function applyEdit(list: TimelineMessage[], edit: MatrixEvent): TimelineMessage[] {
  const content = edit.getContent();
  const relation = relatesTo(content);
  const newContent = record(content['m.new_content']);
  if (relation?.rel_type !== RelationType.Replace || !newContent) return list;
  const targetId = str(relation.event_id);
  const at = list.findIndex((row) => row.eventId === targetId);
  if (at < 0 || list[at].sender !== edit.getSender()) return list;
  const row = list[at];
  const next = list.slice();
  next[at] = { ...row, body: str(newContent.body) ?? row.body, edited: true };
  return next;
}

/**
 * The list built again (`next`), with each row that reads the same as before kept as the object it
 * was, and the previous list itself when no row changed.
 */
export function keepUnchangedRows(previous: TimelineMessage[], next: TimelineMessage[]): TimelineMessage[] {
  const before = new Map(previous.map((row) => [row.eventId, row]));
  let changed = previous.length !== next.length;
  const kept = next.map((row, i) => {
    const old = before.get(row.eventId);
    if (!old || JSON.stringify(old) !== JSON.stringify(row)) {
      changed = true;
      return row;
    }
    if (previous[i] !== old) changed = true;
    return old;
  });
  return changed ? kept : previous;
}

/**
 * New rows at the start (older history, given oldest first) or at the end (live); an id already
 * listed is left out, so the list never holds a message twice.
 */
export function insertMessages(list: TimelineMessage[], messages: TimelineMessage[], atStart: boolean): TimelineMessage[] {
  const listed = new Set(list.map((row) => row.eventId));
  const fresh = messages.filter((m) => !listed.has(m.eventId) && listed.add(m.eventId));
  if (fresh.length === 0) return list;
  return atStart ? [...fresh, ...list] : [...list, ...fresh];
}

/** A deleted message becomes the muted placeholder row at once. */
export function applyRedaction(list: TimelineMessage[], eventId: string): TimelineMessage[] {
  const at = list.findIndex((row) => row.eventId === eventId);
  if (at < 0 || list[at].redacted) return list;
  const { eventId: id, roomId, sender, senderDisplayName, senderAvatarUrl, timestamp, readStatus } = list[at];
  const next = list.slice();
  next[at] = {
    eventId: id,
    roomId,
    sender,
    senderDisplayName,
    ...(senderAvatarUrl ? { senderAvatarUrl } : {}),
    body: '',
    timestamp,
    type: 'text',
    edited: false,
    ...(readStatus ? { readStatus } : {}),
    redacted: true,
  };
  return next;
}

/** A message sent through the client's own path first shows under a local id; the server's id replaces it. */
export function applyFinalEventId(list: TimelineMessage[], localId: string, finalId: string): TimelineMessage[] {
  if (localId === finalId) return list;
  const at = list.findIndex((row) => row.eventId === localId);
  if (at < 0) return list;
  const next = list.slice();
  if (list.some((row) => row.eventId === finalId)) next.splice(at, 1);
  else next[at] = { ...list[at], eventId: finalId };
  return next;
}
