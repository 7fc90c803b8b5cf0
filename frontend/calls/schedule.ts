// The meeting schedule dialog's logic: its defaults at opening, the check of a submit and the meeting
// it writes. Dates and times are the user's local ones.
import { localpart } from '../matrix/client';
import type { MeetingInfo } from './types';

export interface ScheduleFields {
  title: string;
  /** "YYYY-MM-DD", local. */
  date: string;
  /** "HH:MM", local. */
  startTime: string;
  endTime: string;
  description: string;
}

export const PAST_START_ERROR = 'Starttijd mag niet in het verleden liggen';
export const END_BEFORE_START_ERROR = 'Eindtijd moet na de starttijd liggen';
export const CREATE_FAILED_ERROR = 'Fout bij aanmaken vergadering';

const two = (n: number) => String(n).padStart(2, '0');

export function localDate(date: Date): string {
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

const clock = (date: Date) => `${two(date.getHours())}:${two(date.getMinutes())}`;

/**
 * Today's date, the next full hour and one hour after it. Only the times move forward: the date stays
 * today even when the next hour is past midnight, which the submit check then refuses.
 */
export function scheduleDefaults(now: Date = new Date()): ScheduleFields {
  const start = new Date(now);
  start.setHours(now.getHours() + 1, 0, 0, 0);
  const end = new Date(start);
  end.setHours(start.getHours() + 1);
  return { title: '', date: localDate(now), startTime: clock(start), endTime: clock(end), description: '' };
}

/** Whether the submit button may do anything at all. */
export function isComplete(fields: ScheduleFields): boolean {
  return fields.title.trim() !== '' && fields.date !== '' && fields.startTime !== '' && fields.endTime !== '';
}

function localInstant(date: string, time: string): Date {
  const [year, month, day] = date.split('-').map(Number);
  const [hours, minutes] = time.split(':').map(Number);
  return new Date(year, month - 1, day, hours, minutes, 0, 0);
}

export type ScheduleCheck = { ok: true; start: Date; end: Date } | { ok: false; error: string };

/** Both times on the same date, so a meeting never crosses midnight. */
export function checkSchedule(fields: ScheduleFields, now: Date = new Date()): ScheduleCheck {
  const start = localInstant(fields.date, fields.startTime);
  const end = localInstant(fields.date, fields.endTime);
  if (start.getTime() < now.getTime()) return { ok: false, error: PAST_START_ERROR };
  if (end.getTime() <= start.getTime()) return { ok: false, error: END_BEFORE_START_ERROR };
  return { ok: true, start, end };
}

export interface Organizer {
  userId: string | null;
  /** The display name the Matrix client knows for the user, if any. */
  displayName?: string | null;
}

export function newMeeting(fields: ScheduleFields, start: Date, end: Date, organizer: Organizer, meetingId: string = crypto.randomUUID()): MeetingInfo {
  const description = fields.description.trim();
  return {
    meetingId,
    title: fields.title.trim(),
    ...(description ? { description } : {}),
    startTime: start.toISOString(),
    endTime: end.toISOString(),
    organizer: organizer.userId ?? 'unknown',
    organizerName: organizer.displayName || (organizer.userId ? localpart(organizer.userId) : ''),
    status: 'scheduled',
  };
}
