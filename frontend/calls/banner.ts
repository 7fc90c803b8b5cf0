// What the meeting banner shows for a next meeting at a given moment.
import type { MeetingInfo } from './types';

export type BannerState =
  | { kind: 'none' }
  | { kind: 'running' }
  /** `today`: the start falls on the local date of `now`. */
  | { kind: 'upcoming'; today: boolean; time: string; date: string };

export const BANNER_TICK_MS = 30_000;

/** Running includes both ends: at exactly the end time the meeting can still be joined. */
export function bannerState(meeting: MeetingInfo | null, now: Date, locale?: string): BannerState {
  if (!meeting) return { kind: 'none' };
  const start = new Date(meeting.startTime);
  const end = new Date(meeting.endTime);
  if (start.getTime() <= now.getTime() && now.getTime() <= end.getTime()) return { kind: 'running' };
  return {
    kind: 'upcoming',
    today: start.toDateString() === now.toDateString(),
    time: start.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit' }),
    date: start.toLocaleDateString(locale, { day: 'numeric', month: 'short' }),
  };
}
