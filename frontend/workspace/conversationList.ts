// What the conversation list shows and counts, worked out from the store's summaries and each room's
// joined members. Rooms the Matrix client does not hold simply have no members here: they are never bot
// conversations, get a channel only from their bridge record, and get no presence dot.
import type { RoomSummary } from '../matrix/types';
import { localpart } from './userIds';

export type Channel = 'whatsapp' | 'signal';
export type ChannelFilter = 'all' | 'velmora' | Channel;

/** Joined members of a room, in the client's order; empty when the client does not hold the room. */
export type MembersOf = (roomId: string) => readonly string[];

const BRIDGE_BOT = /^(whatsapp|signal|telegram|email|teams)bot$/i;

function othersIn(room: RoomSummary, membersOf: MembersOf, userId: string | null): string[] {
  return membersOf(room.roomId).filter((member) => member !== userId);
}

/** Direct chats whose only other member is a bridge's own bot: they are the bridge's control rooms. */
export function findBotRooms(rooms: readonly RoomSummary[], membersOf: MembersOf, userId: string | null): Set<string> {
  const bots = new Set<string>();
  for (const room of rooms) {
    if (!room.isDirect) continue;
    const others = othersIn(room, membersOf, userId);
    if (others.length === 1 && BRIDGE_BOT.test(localpart(others[0]))) bots.add(room.roomId);
  }
  return bots;
}

function channelOfPuppet(userId: string): Channel | null {
  const lower = userId.toLowerCase();
  if (lower.startsWith('@whatsapp_')) return 'whatsapp';
  if (lower.startsWith('@signal_')) return 'signal';
  return null;
}

/** Room id → channel for the conversations running over the WhatsApp or Signal bridge. */
export function buildChannelMap(rooms: readonly RoomSummary[], membersOf: MembersOf, userId: string | null): Map<string, Channel> {
  const channels = new Map<string, Channel>();
  for (const room of rooms) {
    const platform = room.bridgeInfo?.externalPlatform.toLowerCase();
    if (platform === 'whatsapp' || platform === 'signal') {
      channels.set(room.roomId, platform);
      continue;
    }
    for (const member of othersIn(room, membersOf, userId)) {
      const channel = channelOfPuppet(member);
      if (channel) {
        channels.set(room.roomId, channel);
        break;
      }
    }
  }
  return channels;
}

export function matchesFilter(channel: Channel | undefined, filter: ChannelFilter): boolean {
  if (filter === 'all') return true;
  if (filter === 'velmora') return channel === undefined;
  return channel === filter;
}

/** Rooms whose name contains the search text, both lower-cased; the text is used as typed, untrimmed. */
export function searchRooms(rooms: readonly RoomSummary[], search: string): readonly RoomSummary[] {
  if (search === '') return rooms;
  const needle = search.toLowerCase();
  return rooms.filter((room) => room.name.toLowerCase().includes(needle));
}

export type SectionId = 'conversations' | 'external' | 'direct';

export interface Section {
  id: SectionId;
  /** Catalogue key of the heading. */
  titleKey: string;
  rooms: RoomSummary[];
}

const SECTION_TITLES: Record<SectionId, string> = {
  conversations: 'chat.conversations',
  external: 'chat.external',
  direct: 'chat.directMessages',
};

/** The non-empty sections, in their fixed order; inside each the store's order is kept. */
export function splitSections(rooms: readonly RoomSummary[], channels: ReadonlyMap<string, Channel>): Section[] {
  const groups: Record<SectionId, RoomSummary[]> = { conversations: [], external: [], direct: [] };
  for (const room of rooms) {
    if (channels.has(room.roomId)) groups.external.push(room);
    else groups[room.isDirect ? 'direct' : 'conversations'].push(room);
  }
  return (['conversations', 'external', 'direct'] as const)
    .filter((id) => groups[id].length > 0)
    .map((id) => ({ id, titleKey: SECTION_TITLES[id], rooms: groups[id] }));
}

export type ChipCounts = Record<ChannelFilter, number>;

/** Unread totals per chip, over every visible room: search and filter do not change them. */
export function chipCounts(visible: readonly RoomSummary[], channels: ReadonlyMap<string, Channel>): ChipCounts {
  const counts: ChipCounts = { all: 0, velmora: 0, whatsapp: 0, signal: 0 };
  for (const room of visible) {
    counts.all += room.unreadCount;
    counts[channels.get(room.roomId) ?? 'velmora'] += room.unreadCount;
  }
  return counts;
}

export function badgeText(count: number): string {
  return count > 99 ? '99+' : String(count);
}

/** Age of the last message in the list's fixed short forms; none without a time. */
export function relativeTime(time: Date | undefined, now: number): string | null {
  if (!time) return null;
  const minutes = Math.floor((now - time.getTime()) / 60_000);
  if (minutes < 1) return 'nu';
  if (minutes < 60) return `${minutes} min`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} uur`;
  return `${Math.floor(hours / 24)}d`;
}

export const PRESENCE_COLOURS: Readonly<Record<string, string>> = {
  online: '#22C55E',
  unavailable: '#F59E0B',
  offline: '#9CA3AF',
  in_meeting: '#8B5CF6',
  do_not_disturb: '#EF4444',
  lunch: '#F97316',
  off_day: '#6B7280',
};

export function presenceLabel(presence: string): string {
  if (presence === 'online') return 'Online';
  if (presence === 'unavailable') return 'Afwezig';
  return 'Offline';
}

export interface PlatformMark {
  letters: string;
  tone: 'green' | 'blue' | 'sky' | 'orange' | 'purple';
}

const PLATFORM_MARKS: Readonly<Record<string, PlatformMark>> = {
  WhatsApp: { letters: 'WA', tone: 'green' },
  Signal: { letters: 'SI', tone: 'blue' },
  Telegram: { letters: 'TG', tone: 'sky' },
  Email: { letters: 'EM', tone: 'orange' },
  Teams: { letters: 'MS', tone: 'purple' },
};

/** The two-letter mark of a bridged room; the platform name is compared exactly as spelled. */
export function platformMark(room: RoomSummary): PlatformMark | null {
  const platform = room.bridgeInfo?.externalPlatform;
  return platform !== undefined && Object.hasOwn(PLATFORM_MARKS, platform) ? PLATFORM_MARKS[platform] : null;
}

const UNCLASSIFIED_COLOUR = '#8E8E93';

/** Colours of the classification pill: the level colour with hex alpha bytes 20 and 35 appended. */
export function pillColours(colour: string | undefined) {
  const c = colour ?? UNCLASSIFIED_COLOUR;
  return { background: `${c}20`, border: `${c}35`, text: c };
}

export function avatarColour(room: RoomSummary): string {
  return room.classification?.color ?? (room.isDirect ? '#9CA3AF' : '#3B82F6');
}

export function avatarLetter(name: string): string {
  return name ? name.charAt(0).toUpperCase() : '?';
}

export interface RoomFacts {
  bots: Set<string>;
  channels: Map<string, Channel>;
  /** Direct room id → the partner whose presence the dot shows. */
  partners: Map<string, string>;
}

/** Everything the list needs from the rooms' members; worked out only when the rooms or the user change. */
export function roomFacts(rooms: readonly RoomSummary[], membersOf: MembersOf, userId: string | null): RoomFacts {
  // Each room's members are read once here, not once per derived set.
  const cache = new Map<string, readonly string[]>();
  const members: MembersOf = (roomId) => {
    let list = cache.get(roomId);
    if (!list) cache.set(roomId, (list = membersOf(roomId)));
    return list;
  };
  const partners = new Map<string, string>();
  for (const room of rooms) {
    const partner = room.isDirect ? members(room.roomId).find((member) => member !== userId) : undefined;
    if (partner) partners.set(room.roomId, partner);
  }
  return { bots: findBotRooms(rooms, members, userId), channels: buildChannelMap(rooms, members, userId), partners };
}

export interface ListView {
  /** Rooms left after hiding bot conversations; empty means "no conversations at all". */
  visible: readonly RoomSummary[];
  sections: Section[];
  counts: ChipCounts;
}

export function listView(rooms: readonly RoomSummary[], facts: RoomFacts, search: string, filter: ChannelFilter): ListView {
  const visible = facts.bots.size === 0 ? rooms : rooms.filter((room) => !facts.bots.has(room.roomId));
  const filtered = searchRooms(visible, search).filter((room) => matchesFilter(facts.channels.get(room.roomId), filter));
  return { visible, sections: splitSections(filtered, facts.channels), counts: chipCounts(visible, facts.channels) };
}

export type ListRow = { kind: 'heading'; section: Section } | { kind: 'room'; room: RoomSummary; section: SectionId };

/** The sections flattened into the rows of one scrolling list: each heading followed by its rooms. */
export function listRows(sections: readonly Section[]): ListRow[] {
  const rows: ListRow[] = [];
  for (const section of sections) {
    rows.push({ kind: 'heading', section });
    for (const room of section.rooms) rows.push({ kind: 'room', room, section: section.id });
  }
  return rows;
}
