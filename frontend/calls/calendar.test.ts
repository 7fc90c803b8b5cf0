import { afterEach, beforeEach, vi } from 'vitest';
import { buildMeetingCalendar, calendarFileName, exportMeetingCalendar, icsTime } from './calendar';
import type { MeetingInfo } from './types';

const MEETING: MeetingInfo = {
  meetingId: '0b0f3c1e-7a52-4d55-9a8e-3f6c2b1d4e5f',
  title: 'Overleg Q1, budget; afronding',
  description: 'Map C:\\data\\plan\nTweede regel',
  startTime: '2026-12-14T15:00:00.999Z',
  endTime: '2026-12-14T16:30:00.000Z',
  organizer: '@alice:velmora.local',
  organizerName: 'Alice, team; Noord',
  status: 'scheduled',
};
function readText(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error);
    reader.readAsText(blob);
  });
}

const EXPORTED = new Date('2026-12-15T09:08:07.654Z');

describe('calendar file text', () => {
  it('is the seventeen lines, CR LF joined, escaped in order, times in basic UTC form', () => {
    const text = buildMeetingCalendar(MEETING, 'Team Noord, kamer 2', EXPORTED, 'agenda@example.nl');
    expect(text.endsWith('\r\n')).toBe(false);
    expect(text.split('\r\n')).toEqual([
      'BEGIN:VCALENDAR',
      'VERSION:2.0',
      'PRODID:-//Velmora//Meeting//NL',
      'CALSCALE:GREGORIAN',
      'METHOD:PUBLISH',
      'BEGIN:VEVENT',
      'UID:0b0f3c1e-7a52-4d55-9a8e-3f6c2b1d4e5f@velmora',
      'DTSTAMP:20261215T090807Z',
      // .999 is dropped, not rounded up to the next second.
      'DTSTART:20261214T150000Z',
      'DTEND:20261214T163000Z',
      'SUMMARY:Overleg Q1\\, budget\\; afronding',
      'DESCRIPTION:Map C:\\\\data\\\\plan\\nTweede regel\\n\\nRuimte: Team Noord\\, kamer 2\\nOrganisator: Alice\\, team\\; Noord',
      'ORGANIZER;CN=Alice\\, team\\; Noord:mailto:agenda@example.nl',
      'LOCATION:Velmora - Team Noord\\, kamer 2',
      'STATUS:CONFIRMED',
      'END:VEVENT',
      'END:VCALENDAR',
    ]);
  });

  it.each([
    ['without a description', undefined, 'DESCRIPTION:Ruimte: R\\nOrganisator: Alice\\, team\\; Noord'],
    // The backslash is escaped first, so the one added before ";" is not doubled again.
    ['with a backslash before a semicolon', 'a\\;b', 'DESCRIPTION:a\\\\\\;b\\n\\nRuimte: R\\nOrganisator: Alice\\, team\\; Noord'],
    ['with a carriage return, which stays', 'a\r\nb', 'DESCRIPTION:a\r\\nb\\n\\nRuimte: R\\nOrganisator: Alice\\, team\\; Noord'],
  ])('writes the description line %s', (_case, description, line) => {
    const text = buildMeetingCalendar({ ...MEETING, description }, 'R', EXPORTED);
    expect(text).toContain(line);
  });

  it('never folds a long line', () => {
    const title = 'x'.repeat(200);
    expect(buildMeetingCalendar({ ...MEETING, title }, 'R', EXPORTED).split('\r\n')[10]).toBe(`SUMMARY:${title}`);
  });

  it.each([
    ['2026-01-02T03:04:05.000Z', '20260102T030405Z'],
    ['2026-12-31T23:59:59.999Z', '20261231T235959Z'],
    ['2026-06-15T12:00:00+02:00', '20260615T100000Z'],
  ])('writes %s as %s', (input, expected) => {
    expect(icsTime(input)).toBe(expected);
  });
});

describe('calendar file name', () => {
  it.each([
    ['Overleg Q1, budget; afronding', 'Overleg_Q1__budget__afronding.ics'],
    ['Café-overleg', 'Caf__overleg.ics'],
    // A character outside the Basic Multilingual Plane is two UTF-16 units, hence two underscores.
    ['Start 🚀', 'Start___.ics'],
    ['abcXYZ019', 'abcXYZ019.ics'],
  ])('%s → %s', (title, name) => {
    expect(calendarFileName(title)).toBe(name);
  });
});

describe('calendar download', () => {
  // The test document has no object addresses; these stand in for the web view's.
  let created: Blob[];
  let revoked: string[];
  beforeEach(() => {
    created = [];
    revoked = [];
    Object.assign(URL, {
      createObjectURL: (blob: Blob) => `blob:meeting-${created.push(blob)}`,
      revokeObjectURL: (url: string) => revoked.push(url),
    });
  });
  afterEach(() => {
    vi.restoreAllMocks();
    Reflect.deleteProperty(URL, 'createObjectURL');
    Reflect.deleteProperty(URL, 'revokeObjectURL');
  });

  it('downloads the text as text/calendar under the file name and releases the address right away', async () => {
    const clicked: { href: string; download: string }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ href: this.href, download: this.download });
    });

    exportMeetingCalendar(MEETING, 'Team');

    expect(created).toHaveLength(1);
    expect(clicked).toEqual([{ href: 'blob:meeting-1', download: 'Overleg_Q1__budget__afronding.ics' }]);
    expect(revoked).toEqual(['blob:meeting-1']);
    const blob = created[0];
    expect(blob.type).toBe('text/calendar;charset=utf-8');
    expect(await readText(blob)).toMatch(/^BEGIN:VCALENDAR\r\nVERSION:2\.0\r\n[\s\S]*LOCATION:Velmora - Team\r\nSTATUS:CONFIRMED\r\nEND:VEVENT\r\nEND:VCALENDAR$/);
    expect(document.querySelectorAll('a[download]')).toHaveLength(0);
  });
});
