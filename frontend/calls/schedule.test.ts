import { bannerState } from './banner';
import { checkSchedule, END_BEFORE_START_ERROR, isComplete, newMeeting, PAST_START_ERROR, scheduleDefaults } from './schedule';
import type { MeetingInfo } from './types';

// Local times throughout: the dialog and the banner work in the user's own time zone.
const at = (day: number, hours: number, minutes = 0) => new Date(2026, 11, day, hours, minutes, 0, 0);

describe('schedule dialog defaults and check', () => {
  it.each([
    ['09:15:42.5', new Date(2026, 11, 15, 9, 15, 42, 500), '10:00', '11:00', null],
    // The end wraps to 00:00 on the same date, so the unchanged defaults cannot be submitted.
    ['22:30', at(15, 22, 30), '23:00', '00:00', END_BEFORE_START_ERROR],
    // The start wraps to 00:00 of today, which has passed.
    ['23:30', at(15, 23, 30), '00:00', '01:00', PAST_START_ERROR],
  ])('at %s the defaults are today %s–%s', (_case, now, start, end, error) => {
    const fields = scheduleDefaults(now);
    expect(fields).toEqual({ title: '', date: '2026-12-15', startTime: start, endTime: end, description: '' });
    const check = checkSchedule({ ...fields, title: 'Overleg' }, now);
    expect(check.ok ? null : check.error).toBe(error);
  });

  it.each([
    ['a start a minute ago', '10:59', '12:00', PAST_START_ERROR],
    ['a start exactly now', '11:00', '12:00', null],
    ['an end equal to the start', '12:00', '12:00', END_BEFORE_START_ERROR],
    ['an end before the start', '12:00', '11:30', END_BEFORE_START_ERROR],
  ])('%s', (_case, startTime, endTime, error) => {
    const check = checkSchedule({ title: 'x', date: '2026-12-15', startTime, endTime, description: '' }, at(15, 11));
    expect(check.ok ? null : check.error).toBe(error);
  });

  it.each([
    ['a blank subject', { title: '   ' }, false],
    ['an empty date', { date: '' }, false],
    ['an empty start', { startTime: '' }, false],
    ['an empty end', { endTime: '' }, false],
    ['no description', { description: '' }, true],
  ])('counts the form with %s as complete: %s', (_case, change, complete) => {
    expect(isComplete({ title: 'x', date: '2026-12-15', startTime: '10:00', endTime: '11:00', description: 'd', ...change })).toBe(complete);
  });

  it('writes the trimmed texts, UTC instants and the organizer with its fallbacks', () => {
    const fields = { title: '  Overleg  ', date: '2026-12-16', startTime: '15:00', endTime: '16:00', description: '  ' };
    const check = checkSchedule(fields, at(15, 9));
    if (!check.ok) throw new Error(check.error);
    const meeting = newMeeting(fields, check.start, check.end, { userId: '@bob:velmora.local', displayName: null }, 'id-1');
    expect(meeting).toEqual({
      meetingId: 'id-1',
      title: 'Overleg',
      startTime: at(16, 15).toISOString(),
      endTime: at(16, 16).toISOString(),
      organizer: '@bob:velmora.local',
      organizerName: 'bob',
      status: 'scheduled',
    });
    expect(newMeeting({ ...fields, description: ' agenda ' }, check.start, check.end, { userId: null })).toMatchObject({
      description: 'agenda',
      organizer: 'unknown',
      organizerName: '',
      meetingId: expect.stringMatching(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/),
    });
  });
});

describe('meeting banner state', () => {
  const meeting = (start: Date, end: Date): MeetingInfo => ({
    meetingId: 'm',
    title: 'Overleg',
    startTime: start.toISOString(),
    endTime: end.toISOString(),
    organizer: '@alice:velmora.local',
    organizerName: 'Alice',
    status: 'scheduled',
  });
  const tenToEleven = meeting(at(15, 10), at(15, 11));

  it.each([
    ['10:00, the start', at(15, 10), 'running'],
    ['11:00, the end', at(15, 11), 'running'],
    ['11:01, past the end', at(15, 11, 1), 'upcoming'],
    ['09:59, before the start', at(15, 9, 59), 'upcoming'],
  ])('at %s the 10:00–11:00 meeting is %s', (_case, now, kind) => {
    expect(bannerState(tenToEleven, now).kind).toBe(kind);
  });

  it('shows today with the time, another day with the date', () => {
    const fifteen = meeting(at(15, 15), at(15, 16));
    expect(bannerState(fifteen, at(15, 9), 'nl-NL')).toEqual({ kind: 'upcoming', today: true, time: '15:00', date: '15 dec' });
    expect(bannerState(fifteen, at(14, 9), 'nl-NL')).toMatchObject({ today: false, time: '15:00', date: '15 dec' });
    expect(bannerState(null, at(15, 9))).toEqual({ kind: 'none' });
  });
});
