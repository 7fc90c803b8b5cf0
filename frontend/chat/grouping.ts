// Runs per sender and day separators of the drawn list.
import type { GroupedMessage, TimelineMessage } from './types';

/** A row continues its sender's run when the previous row is from the same sender and this young. */
export const RUN_GAP_MS = 120_000;

function sameLocalDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

export function groupMessages(messages: readonly TimelineMessage[]): GroupedMessage[] {
  const continues = (i: number) => {
    if (i <= 0 || i >= messages.length) return false;
    const prev = messages[i - 1];
    const cur = messages[i];
    return prev.sender === cur.sender && cur.timestamp.getTime() - prev.timestamp.getTime() < RUN_GAP_MS;
  };
  return messages.map((message, i) => {
    const isFirst = !continues(i);
    const isLast = !continues(i + 1);
    return {
      message,
      isFirst,
      isLast,
      showTimeBelow: isLast && !isFirst,
      separatorBefore: i === 0 || !sameLocalDay(messages[i - 1].timestamp, message.timestamp),
    };
  });
}

const DISPLAY_LOCALES: Record<string, string> = { nl: 'nl-NL', en: 'en-GB', fr: 'fr-FR', de: 'de-DE' };

/** Date locale of an interface language; languages without an entry use their own code. */
export function displayLocale(language: string): string {
  return DISPLAY_LOCALES[language] ?? language;
}

/** Whole calendar days from the row's local date to today's. */
function calendarDaysBetween(earlier: Date, later: Date): number {
  // Counted on the calendar dates rather than on local midnights, so that a day of 23 or 25 hours
  // (a daylight-saving change) still counts as one day.
  const utcDay = (d: Date) => Date.UTC(d.getFullYear(), d.getMonth(), d.getDate());
  return Math.round((utcDay(later) - utcDay(earlier)) / 86_400_000);
}

export interface DayWords {
  today: string;
  yesterday: string;
}

// Making a date format is far slower than using one, and a long list asks for the same few.
const formats = new Map<string, Intl.DateTimeFormat>();
function dateFormat(locale: string, shape: 'weekday' | 'dayMonth' | 'dayMonthYear'): Intl.DateTimeFormat {
  const key = `${locale}|${shape}`;
  let format = formats.get(key);
  if (!format) {
    const options: Intl.DateTimeFormatOptions =
      shape === 'weekday'
        ? { weekday: 'long' }
        : { day: 'numeric', month: 'long', ...(shape === 'dayMonthYear' ? { year: 'numeric' } : {}) };
    formats.set(key, (format = new Intl.DateTimeFormat(locale, options)));
  }
  return format;
}

export function dateSeparatorLabel(date: Date, now: Date, language: string, words: DayWords): string {
  const days = calendarDaysBetween(date, now);
  if (days < 1) return words.today;
  if (days < 2) return words.yesterday;
  const locale = displayLocale(language);
  if (days < 7) return dateFormat(locale, 'weekday').format(date);
  return dateFormat(locale, date.getFullYear() !== now.getFullYear() ? 'dayMonthYear' : 'dayMonth').format(date);
}

const TIME_OF_DAY = new Intl.DateTimeFormat('nl-NL', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });

/** Row times use the Dutch 24-hour form in every language. */
export function formatTimeOfDay(date: Date): string {
  return TIME_OF_DAY.format(date);
}
