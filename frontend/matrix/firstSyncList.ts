// The conversation list read straight from the answer to the first classic sync. On an account of
// thousands of rooms the client needs far longer to take that answer in (a room object, its state and
// its timeline per room) than it takes to read the few fields the list shows from the JSON, so the
// list is built from the JSON first and the client's own list replaces it once its first sync is done.
//
// The early list must show exactly what the client's list will: a room whose entry this module cannot
// work out the way the client does (a name made from its members' names, an encrypted room, a partner
// known only as a hero...) makes it give up, and the list waits for the client as before.
import { ClientEvent, EventType as SdkEventType, type MatrixClient } from 'matrix-js-sdk';
import { Membership } from './eventTypes';
import { displayNameFrom, logWarning } from './client';
import { showFirstSyncList } from './roomList';
import type { RoomStateView } from './roomReaders';
import { assembleSummary, contextOf, isDirectRoom, UNNAMED_ROOM, type SummaryContext } from './roomSummary';
import type { MemberEntry, RoomSummary } from './types';

type Json = Record<string, unknown>;

/** Thrown where the early list cannot be sure to match the client's. */
class Unsure extends Error {}

function isObject(value: unknown): value is Json {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function eventsOf(section: unknown): Json[] {
  const events = isObject(section) ? section.events : undefined;
  if (events === undefined) return [];
  if (!Array.isArray(events) || !events.every(isObject)) throw new Unsure();
  return events;
}

function count(value: unknown): number | null {
  return Number.isInteger(value) ? (value as number) : null;
}

/** One joined room as the first sync's answer leaves it: its state after the timeline, and its newest event. */
class FirstSyncRoom implements RoomStateView {
  private readonly state = new Map<string, Json>();
  /** Member events' contents by user id, in the order the users first appear, as the client keeps them. */
  readonly members = new Map<string, Json>();
  private thirdPartyInvites = false;
  readonly last?: { content: Json; ts: number };
  readonly joinedCount: number;
  readonly invitedCount: number;
  readonly unreadCount: number;

  constructor(
    readonly roomId: string,
    joined: Json,
  ) {
    if (joined['org.matrix.msc4222.state_after'] !== undefined) throw new Unsure();
    const timeline = eventsOf(joined.timeline);
    for (const event of [...eventsOf(joined.state), ...timeline]) this.apply(event);
    if (this.state.has(SdkEventType.RoomEncryption)) throw new Unsure();

    const newest = timeline[timeline.length - 1];
    if (newest) {
      const unsigned = newest.unsigned;
      // The client applies an edit bundled with the event to its content.
      if (isObject(unsigned) && unsigned['m.relations'] !== undefined) throw new Unsure();
      if (!isObject(newest.content) || typeof newest.origin_server_ts !== 'number') throw new Unsure();
      this.last = { content: newest.content, ts: newest.origin_server_ts };
    }

    const summary = isObject(joined.summary) ? joined.summary : {};
    this.joinedCount = count(summary['m.joined_member_count']) ?? this.countMembers(Membership.Join);
    this.invitedCount = count(summary['m.invited_member_count']) ?? this.countMembers(Membership.Invite);

    // Thread counts add to the room's in the client; this client does not ask for them.
    if (joined.unread_thread_notifications !== undefined || joined['org.matrix.msc3773.unread_thread_notifications'] !== undefined) {
      throw new Unsure();
    }
    const unread = joined.unread_notifications;
    this.unreadCount = isObject(unread) && typeof unread.notification_count === 'number' ? unread.notification_count : 0;
  }

  private apply(event: Json): void {
    const { type, state_key: stateKey, content } = event;
    if (typeof type !== 'string' || typeof stateKey !== 'string') return;
    if (!isObject(content)) throw new Unsure();
    if (type === SdkEventType.RoomMember) this.members.set(stateKey, content);
    else if (type === SdkEventType.RoomThirdPartyInvite) this.thirdPartyInvites = true;
    else if (stateKey === '') this.state.set(type, content);
  }

  private countMembers(membership: string): number {
    let n = 0;
    for (const content of this.members.values()) if (content.membership === membership) n += 1;
    return n;
  }

  stateContent(type: string): Json | undefined {
    return this.state.get(type);
  }

  joinedMembers(): MemberEntry[] {
    const joined: MemberEntry[] = [];
    for (const [userId, content] of this.members) {
      if (content.membership === Membership.Join) joined.push({ userId, displayName: displayNameFrom(userId, content) });
    }
    return joined;
  }

  /** The room's own name as the client works it out, where that needs no member's name. */
  name(): string {
    const name = this.stateContent(SdkEventType.RoomName)?.name;
    if (name) return textOrUnsure(name);
    const alias = this.stateContent(SdkEventType.RoomCanonicalAlias)?.alias;
    if (alias) return textOrUnsure(alias);
    // Alone in the room: the client calls it empty, which the list shows as unnamed. Anyone else
    // named it after the members, and so would functional members or third-party invites.
    const alone = this.joinedCount + this.invitedCount - 1 === 0;
    if (!alone || this.thirdPartyInvites || this.state.has('io.element.functional_members')) throw new Unsure();
    return UNNAMED_ROOM;
  }
}

function textOrUnsure(value: unknown): string {
  if (typeof value !== 'string') throw new Unsure();
  return value;
}

function firstSyncSummary(room: FirstSyncRoom, joined: MemberEntry[], context: SummaryContext): RoomSummary {
  const isDirect = isDirectRoom(context, room, room.joinedCount, room.invitedCount);
  let name: string | undefined;
  let dmAvatarUrl: string | undefined;
  if (isDirect) {
    const partner = joined.find((member) => member.userId !== context.ownUserId);
    if (partner) {
      name = partner.displayName;
      const avatarUrl = room.members.get(partner.userId)?.avatar_url;
      if (avatarUrl !== undefined && typeof avatarUrl !== 'string') throw new Unsure();
      dmAvatarUrl = avatarUrl || undefined;
    } else if (room.joinedCount === 2) {
      // The client falls back to a hero it may know only by id.
      throw new Unsure();
    }
  }
  name ??= room.name() || UNNAMED_ROOM;
  return assembleSummary({ state: room, name, isDirect, unreadCount: room.unreadCount, memberCount: room.joinedCount, last: room.last, dmAvatarUrl });
}

export interface FirstSyncList {
  /** Joined rooms in the answer's order. */
  summaries: RoomSummary[];
  /** Each room's joined members, for what the list works out from them (bridge bots, presence). */
  members: Map<string, MemberEntry[]>;
}

/** The list as the client will build it from `answer`, or null where it cannot be sure to. */
export function readFirstSyncList(answer: unknown, ownUserId: string | null): FirstSyncList | null {
  if (!isObject(answer)) return null;
  try {
    const accountData = eventsOf(answer.account_data);
    const direct = accountData.find((event) => event.type === SdkEventType.Direct)?.content;
    const context = contextOf(ownUserId, direct);
    const join = isObject(answer.rooms) ? answer.rooms.join : undefined;
    if (join !== undefined && !isObject(join)) return null;
    const list: FirstSyncList = { summaries: [], members: new Map() };
    for (const [roomId, joined] of Object.entries(join ?? {})) {
      if (!isObject(joined)) return null;
      const room = new FirstSyncRoom(roomId, joined);
      const members = room.joinedMembers();
      list.summaries.push(firstSyncSummary(room, members, context));
      list.members.set(roomId, members);
    }
    return list;
  } catch (error) {
    if (error instanceof Unsure) return null;
    throw error;
  }
}

// The joined members of the early list's rooms, until the client holds the rooms themselves.
const earlyMembers = new WeakMap<MatrixClient, Map<string, MemberEntry[]>>();

/** A room's joined members as the first sync's answer gave them; empty once the client holds its rooms. */
export function firstSyncMembers(client: MatrixClient, roomId: string): MemberEntry[] {
  return earlyMembers.get(client)?.get(roomId) ?? [];
}

/** After the next frame is drawn; in a window that draws none (hidden), after 50 ms at most. */
function nextFrame(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== 'function') {
      setTimeout(resolve, 0);
      return;
    }
    const timer = setTimeout(resolve, 50);
    requestAnimationFrame(() => {
      clearTimeout(timer);
      setTimeout(resolve, 0);
    });
  });
}

function isFirstClassicSync(resource: RequestInfo | URL): boolean {
  const url = new URL(resource instanceof Request ? resource.url : String(resource), 'http://localhost');
  return /\/_matrix\/client\/(v3|r0)\/sync$/.test(url.pathname) && !url.searchParams.has('since');
}

/**
 * Has the list drawn from the first classic sync's answer before `client` takes it in. The answer is
 * parsed once: the client gets the parsed object with the response.
 */
export function listFromFirstSync(client: MatrixClient): void {
  const options = client.http.opts;
  const previous = options.fetchFn;
  const send = (resource: RequestInfo | URL, init?: RequestInit) => (previous ?? globalThis.fetch)(resource, init);
  options.fetchFn = async (resource, init) => {
    if (!isFirstClassicSync(resource)) return send(resource, init);
    const response = await send(resource, init);
    if (!response.ok) return response;
    options.fetchFn = previous;
    const text = await response.text();
    let body: unknown;
    try {
      body = JSON.parse(text);
    } catch {
      // The client reports the broken answer as it would have.
      return new Response(text, response);
    }
    try {
      const list = readFirstSyncList(body, client.getUserId());
      if (list) {
        earlyMembers.set(client, list.members);
        client.once(ClientEvent.Sync, () => earlyMembers.delete(client));
        // Drawn before the client starts on the answer, which holds the page for a while.
        if (showFirstSyncList(client, list.summaries)) await nextFrame();
      }
    } catch (error) {
      // Only a head start is lost: the client builds the list from the same answer.
      logWarning('The list from the first sync failed:', error);
    }
    const handed = new Response(text, response);
    handed.json = () => Promise.resolve(body);
    return handed;
  };
}
