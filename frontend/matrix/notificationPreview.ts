// What a notification may say about the message behind it. Conversations classified high enough
// promise their members that notifications show no message content, so none is stored at all.
import type { RoomClassification } from '../classification/types';

/** From this classification ordinal up, notifications carry no message content. */
export const HIDE_PREVIEW_FROM_ORDINAL = 5;
export const PREVIEW_LENGTH = 80;

export function hidesMessageContent(classification: Pick<RoomClassification, 'ordinal'> | null | undefined): boolean {
  return (classification?.ordinal ?? 0) >= HIDE_PREVIEW_FROM_ORDINAL;
}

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
