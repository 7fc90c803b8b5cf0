import { dateSeparatorLabel, formatTimeOfDay, groupMessages } from './grouping';
import type { TimelineMessage } from './types';

const at = (sender: string, time: Date, eventId = `$${time.getTime()}${sender}`): TimelineMessage => ({
  eventId,
  roomId: '!r:x',
  sender,
  senderDisplayName: sender,
  body: 'x',
  timestamp: time,
  type: 'text',
  edited: false,
});
const base = new Date(2026, 11, 15, 10, 0, 0);
const later = (ms: number) => new Date(base.getTime() + ms);

describe('groupMessages', () => {
  it.each([
    ['1 minute 59 seconds apart: one run', 119_000, [true, false]],
    ['2 minutes apart: two runs', 120_000, [true, true]],
  ])('%s', (_name, gap, firsts) => {
    const rows = groupMessages([at('@a', base), at('@a', later(gap))]);
    expect(rows.map((r) => r.isFirst)).toEqual(firsts);
  });

  it('another sender starts a new run however close in time', () => {
    const rows = groupMessages([at('@a', base), at('@b', later(1000))]);
    expect(rows.map((r) => [r.isFirst, r.isLast])).toEqual([[true, true], [true, true]]);
  });

  it('a run of one shows its time only in the header; a run of three also under its third row', () => {
    const rows = groupMessages([
      at('@b', later(-600_000)),
      at('@a', base),
      at('@a', later(60_000)),
      at('@a', later(120_000)),
    ]);
    expect(rows.map((r) => [r.isFirst, r.isLast, r.showTimeBelow])).toEqual([
      [true, true, false],
      [true, false, false],
      [false, false, false],
      [false, true, true],
    ]);
  });
});

describe('date separators', () => {
  const words = { today: 'Vandaag', yesterday: 'Gisteren' };
  const now = new Date(2026, 11, 15, 12, 0);

  it('across midnight: 23:59 yesterday and 00:01 today stand under two separators', () => {
    const rows = groupMessages([at('@a', new Date(2026, 11, 14, 23, 59)), at('@a', new Date(2026, 11, 15, 0, 1))]);
    expect(rows.map((r) => r.separatorBefore)).toEqual([true, true]);
    expect(rows.map((r) => dateSeparatorLabel(r.message.timestamp, now, 'nl', words))).toEqual(['Gisteren', 'Vandaag']);
  });

  it('only the first row of a day gets a separator', () => {
    const rows = groupMessages([at('@a', base), at('@b', later(3_600_000))]);
    expect(rows.map((r) => r.separatorBefore)).toEqual([true, false]);
  });

  it.each([
    ['today', new Date(2026, 11, 15, 0, 0), 'nl', 'Vandaag'],
    ['yesterday', new Date(2026, 11, 14, 9, 0), 'en', 'Gisteren'],
    ['a weekday in Dutch', new Date(2026, 11, 10, 9, 0), 'nl', 'donderdag'],
    ['a weekday in English', new Date(2026, 11, 10, 9, 0), 'en', 'Thursday'],
    ['a weekday in German', new Date(2026, 11, 10, 9, 0), 'de', 'Donnerstag'],
    ['seven days ago: day and month, no year this year', new Date(2026, 11, 8, 9, 0), 'nl', '8 december'],
    ['last year: with the year', new Date(2025, 0, 3, 9, 0), 'nl', '3 januari 2025'],
    ['a language with its own code (Polish)', new Date(2025, 0, 3, 9, 0), 'pl', '3 stycznia 2025'],
  ])('%s', (_name, date, language, expected) => {
    expect(dateSeparatorLabel(date, now, language, words)).toBe(expected);
  });

  it('a day shortened by the clock change still counts as one day', () => {
    // Whatever the test machine's zone, the calendar dates decide.
    expect(dateSeparatorLabel(new Date(2026, 2, 28, 23, 30), new Date(2026, 2, 29, 1, 0), 'nl', words)).toBe('Gisteren');
  });
});

describe('formatTimeOfDay', () => {
  it.each([
    [new Date(2026, 0, 1, 9, 5), '09:05'],
    [new Date(2026, 0, 1, 23, 59), '23:59'],
    [new Date(2026, 0, 1, 0, 0), '00:00'],
  ])('%s → %s', (date, expected) => {
    expect(formatTimeOfDay(date)).toBe(expected);
  });
});
