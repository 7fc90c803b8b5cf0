// The iCalendar file of one meeting, and its download. The text is fixed line by line so that every
// calendar program reads the same event; lines are never folded, whatever their length.
import { config } from '../app/config';
import type { MeetingInfo } from './types';

/** "2026-12-14T15:00:00.999Z" → "20261214T150000Z": UTC, basic form, milliseconds dropped (not rounded). */
export function icsTime(instant: string | Date): string {
  const date = typeof instant === 'string' ? new Date(instant) : instant;
  if (Number.isNaN(date.getTime())) throw new Error(`Invalid time: ${String(instant)}`);
  return date.toISOString().slice(0, 19).replace(/[-:]/g, '') + 'Z';
}

/**
 * TEXT escaping. The backslash goes first, or the backslashes added for the other characters would be
 * doubled again. Carriage returns stay as they are.
 */
export function escapeIcsText(value: string): string {
  return value.replace(/\\/g, '\\\\').replace(/;/g, '\\;').replace(/,/g, '\\,').replace(/\n/g, '\\n');
}

function descriptionText(meeting: MeetingInfo, roomName: string): string {
  const footer = `Ruimte: ${roomName}\nOrganisator: ${meeting.organizerName}`;
  return meeting.description ? `${meeting.description}\n\n${footer}` : footer;
}

export function buildMeetingCalendar(
  meeting: MeetingInfo,
  roomName: string,
  exportedAt: Date = new Date(),
  organizerAddress: string = config.organizerAddress,
): string {
  return [
    'BEGIN:VCALENDAR',
    'VERSION:2.0',
    'PRODID:-//Velmora//Meeting//NL',
    'CALSCALE:GREGORIAN',
    'METHOD:PUBLISH',
    'BEGIN:VEVENT',
    `UID:${meeting.meetingId}@velmora`,
    `DTSTAMP:${icsTime(exportedAt)}`,
    `DTSTART:${icsTime(meeting.startTime)}`,
    `DTEND:${icsTime(meeting.endTime)}`,
    `SUMMARY:${escapeIcsText(meeting.title)}`,
    `DESCRIPTION:${escapeIcsText(descriptionText(meeting, roomName))}`,
    `ORGANIZER;CN=${escapeIcsText(meeting.organizerName)}:mailto:${organizerAddress}`,
    `LOCATION:Velmora - ${escapeIcsText(roomName)}`,
    'STATUS:CONFIRMED',
    'END:VEVENT',
    'END:VCALENDAR',
  ].join('\r\n');
}

/**
 * Every UTF-16 code unit other than an ASCII letter or digit becomes "_", so a character outside the
 * Basic Multilingual Plane (two code units) gives two underscores.
 */
export function calendarFileName(title: string): string {
  return `${title.replace(/[^A-Za-z0-9]/g, '_')}.ics`;
}

/** Hands the calendar file to the web view as a download and releases the temporary address at once. */
export function exportMeetingCalendar(meeting: MeetingInfo, roomName: string): void {
  const blob = new Blob([buildMeetingCalendar(meeting, roomName)], { type: 'text/calendar;charset=utf-8' });
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = calendarFileName(meeting.title);
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    URL.revokeObjectURL(url);
  }
}
