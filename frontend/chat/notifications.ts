// Pure rules of the notification centre. The preview rule itself lives with the sync layer, which
// applies it when it records a notification; the panel applies it again to what it shows.
export { HIDE_PREVIEW_FROM_ORDINAL, PREVIEW_LENGTH, hidesMessageContent, notificationPreview } from '../matrix/notificationPreview';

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
