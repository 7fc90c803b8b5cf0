// Pure rules of the notification centre, and the preview rule that the sync layer applies when it
// records a notification.
import type { RoomClassification } from '../classification/types';

/** From this classification ordinal up, notifications carry no message content. */
export const HIDE_PREVIEW_FROM_ORDINAL = 5;
export const PREVIEW_LENGTH = 80;

/**
 * The preview stored with a notification: the first 80 characters of the body, or nothing for a
 * conversation whose classification promises that notifications show no message content.
 */
export function notificationPreview(body: unknown, classification: Pick<RoomClassification, 'ordinal'> | null | undefined): string {
  if (hidesMessageContent(classification)) return '';
  if (typeof body !== 'string') return '';
  // Counted in code points, so that an emoji is never cut in half.
  return Array.from(body).slice(0, PREVIEW_LENGTH).join('');
}

export function hidesMessageContent(classification: Pick<RoomClassification, 'ordinal'> | null | undefined): boolean {
  return (classification?.ordinal ?? 0) >= HIDE_PREVIEW_FROM_ORDINAL;
}

/** Relative age in the panel; fixed Dutch texts. A time in the future counts as "zojuist". */
export function formatNotificationAge(timestamp: number, now: number = Date.now()): string {
  const d = now - timestamp;
  if (d < 60_000) return 'zojuist';
  if (d < 3_600_000) return `${Math.floor(d / 60_000)} min`;
  if (d < 86_400_000) return `${Math.floor(d / 3_600_000)} u`;
  return `${Math.floor(d / 86_400_000)} d`;
}

/** The bell's badge: nothing for 0, the count up to 9, then "9+". */
export function unseenBadgeText(unseen: number): string {
  if (unseen <= 0) return '';
  return unseen > 9 ? '9+' : String(unseen);
}
