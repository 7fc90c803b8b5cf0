import type { BridgeInfo } from '../matrix/types';
import {
  badgeText,
  buildChannelMap,
  chipCounts,
  findBotRooms,
  matchesFilter,
  pillColours,
  platformMark,
  relativeTime,
  searchRooms,
  splitSections,
  type MembersOf,
} from './conversationList';
import { room } from './testing/rooms';

const ME = '@me:velmora.local';
const bridge = (externalPlatform: string): BridgeInfo => ({
  bridgeId: 'b1',
  externalPlatform,
  externalContactId: '+31600000000',
  externalDisplayName: null,
});
const membersFrom =
  (table: Record<string, string[]>): MembersOf =>
  (roomId) =>
    table[roomId] ?? [];

describe('findBotRooms', () => {
  it.each([
    ['the telegram bot on any server', true, ['@telegrambot:elders.nl']],
    ['in any letter case', true, ['@WhatsAppBot:velmora.local']],
    ['each bridge bot', true, ['@teamsbot:velmora.local']],
    ['a bot among two other members', false, ['@signalbot:velmora.local', '@bob:velmora.local']],
    ['a person', false, ['@bob:velmora.local']],
    ['a lookalike', false, ['@telegrambot2:velmora.local']],
    ['a puppet', false, ['@whatsapp_316:velmora.local']],
    ['a room the client does not hold', false, []],
  ])('direct chat with %s: hidden %s', (_what, hidden, others) => {
    const rooms = [room('!dm:x', { isDirect: true })];
    const bots = findBotRooms(rooms, membersFrom({ '!dm:x': [ME, ...others] }), ME);
    expect(bots.has('!dm:x')).toBe(hidden);
  });

  it('leaves group conversations with a bot alone', () => {
    const bots = findBotRooms([room('!g:x')], membersFrom({ '!g:x': [ME, '@signalbot:velmora.local'] }), ME);
    expect(bots.size).toBe(0);
  });
});

describe('buildChannelMap', () => {
  it.each([
    ['bridge record WhatsApp', { bridgeInfo: bridge('WhatsApp') }, [], 'whatsapp'],
    ['bridge record in another case', { bridgeInfo: bridge('SIGNAL') }, [], 'signal'],
    ['bridge record beats the members', { bridgeInfo: bridge('Signal') }, ['@whatsapp_1:x'], 'signal'],
    ['a signal puppet without a bridge record', {}, ['@bob:x', '@Signal_316:x'], 'signal'],
    ['the first puppet wins', {}, ['@signal_1:x', '@whatsapp_2:x'], 'signal'],
    ['Telegram is no channel', { bridgeInfo: bridge('Telegram') }, ['@bob:x'], undefined],
    ['no puppets', {}, ['@bob:x'], undefined],
    ['the own account is skipped even if it looks like a puppet', {}, [], undefined],
  ])('%s', (_what, fields, others, channel) => {
    const me = '@whatsapp_me:x';
    const map = buildChannelMap([room('!r:x', fields)], membersFrom({ '!r:x': [me, ...others] }), me);
    expect(map.get('!r:x')).toBe(channel);
  });
});

describe('searching, filtering and sections', () => {
  const rooms = [
    room('!wa:x', { name: 'Jan (WhatsApp)', isDirect: true, unreadCount: 2 }),
    room('!team:x', { name: 'Projectteam', unreadCount: 1 }),
    room('!dm:x', { name: 'Bob', isDirect: true, unreadCount: 120 }),
    room('!tg:x', { name: 'Telegram groep', bridgeInfo: bridge('Telegram'), unreadCount: 3 }),
    room('!sig:x', { name: 'Signal groep', unreadCount: 5 }),
  ];
  const channels = buildChannelMap(rooms, membersFrom({ '!wa:x': [ME, '@whatsapp_31:x'], '!sig:x': [ME, '@signal_9:x'] }), ME);

  it('puts channel rooms under Extern and keeps the store order within sections', () => {
    expect(splitSections(rooms, channels).map((s) => [s.titleKey, s.rooms.map((r) => r.roomId)])).toEqual([
      ['chat.conversations', ['!team:x', '!tg:x']],
      ['chat.external', ['!wa:x', '!sig:x']],
      ['chat.directMessages', ['!dm:x']],
    ]);
  });

  it('leaves out empty sections', () => {
    expect(splitSections([rooms[2]], channels).map((s) => s.id)).toEqual(['direct']);
    expect(splitSections([], channels)).toEqual([]);
  });

  it.each([
    ['', ['!wa:x', '!team:x', '!dm:x', '!tg:x', '!sig:x']],
    ['GROEP', ['!tg:x', '!sig:x']],
    // The text is not trimmed: a trailing blank must be in the name.
    ['bob ', []],
    ['zzz', []],
  ])('search %j', (search, ids) => {
    expect(searchRooms(rooms, search).map((r) => r.roomId)).toEqual(ids);
  });

  it.each([
    ['all', ['!wa:x', '!team:x', '!dm:x', '!tg:x', '!sig:x']],
    ['velmora', ['!team:x', '!dm:x', '!tg:x']],
    ['whatsapp', ['!wa:x']],
    ['signal', ['!sig:x']],
  ] as const)('filter %s', (filter, ids) => {
    expect(rooms.filter((r) => matchesFilter(channels.get(r.roomId), filter)).map((r) => r.roomId)).toEqual(ids);
  });

  it('counts unread messages per chip; Telegram counts for velmora', () => {
    expect(chipCounts(rooms, channels)).toEqual({ all: 131, velmora: 124, whatsapp: 2, signal: 5 });
  });

  it.each([
    [0, '0'],
    [99, '99'],
    [100, '99+'],
  ])('badge for %d reads %j', (count, text) => {
    expect(badgeText(count)).toBe(text);
  });
});

describe('relativeTime', () => {
  const now = Date.UTC(2026, 5, 1, 12, 0, 0);
  const ago = (ms: number) => new Date(now - ms);
  const MIN = 60_000;
  it.each([
    ['no time', undefined, null],
    ['59 seconds', ago(59_000), 'nu'],
    ['the future', ago(-5 * MIN), 'nu'],
    ['1 minute', ago(MIN), '1 min'],
    ['59 minutes', ago(59 * MIN + 59_000), '59 min'],
    ['60 minutes', ago(60 * MIN), '1 uur'],
    ['23 h 59 min', ago(24 * 60 * MIN - MIN), '23 uur'],
    ['24 hours', ago(24 * 60 * MIN), '1d'],
    ['9 days', ago(9 * 24 * 60 * MIN + 5 * MIN), '9d'],
  ])('%s', (_what, time, text) => {
    expect(relativeTime(time, now)).toBe(text);
  });
});

describe('marks and colours', () => {
  it.each([
    ['WhatsApp', 'WA'],
    ['Signal', 'SI'],
    ['Telegram', 'TG'],
    ['Email', 'EM'],
    ['Teams', 'MS'],
    ['whatsapp', null],
    ['constructor', null],
  ])('platform %s shows %s', (platform, letters) => {
    expect(platformMark(room('!r:x', { bridgeInfo: bridge(platform) }))?.letters ?? null).toBe(letters);
  });

  it('tints the pill with the level colour plus alpha bytes, grey without a level', () => {
    expect(pillColours('#D97706')).toEqual({ background: '#D9770620', border: '#D9770635', text: '#D97706' });
    expect(pillColours(undefined).text).toBe('#8E8E93');
  });
});
