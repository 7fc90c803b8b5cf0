// A notification of the in-app centre raised once more as a system notification, for a window in the
// background. The web view's Notification API reaches the desktop: Chromium's own, and in the desktop
// window WebKitGTK's, which hands it to the desktop's notification service.
import type { Notification as CentreNotification } from '../store';

export interface SystemNotificationContent {
  title: string;
  body: string;
  /** One notification per conversation: a newer one replaces the older. */
  tag: string;
}

/**
 * Title: the conversation's name. Body: the sender and the preview, or the sender alone where the
 * conversation's classification keeps message content out of notifications, as the centre does.
 */
export function systemNotificationContent(notification: CentreNotification, hidePreview: boolean): SystemNotificationContent {
  const preview = hidePreview ? '' : notification.preview;
  return {
    title: notification.roomName,
    body: preview ? `${notification.senderName}: ${preview}` : notification.senderName,
    tag: `velmora-${notification.roomId}`,
  };
}

/** The window is in the background: another window has the focus, or it is hidden. */
export function windowInBackground(): boolean {
  return document.visibilityState === 'hidden' || !document.hasFocus();
}

export function notificationsPermitted(): boolean {
  return typeof Notification !== 'undefined' && Notification.permission === 'granted';
}

/** Asks once for the permission where it has not been answered yet; the shell grants it to the application origin only. */
export function requestNotificationPermission(): void {
  if (typeof Notification === 'undefined' || Notification.permission !== 'default') return;
  Notification.requestPermission().catch((error) => console.warn('[Velmora] Notification permission request failed:', error));
}

/** Shows it; a click brings the window forward and opens the conversation. */
export function showSystemNotification(content: SystemNotificationContent, onClick: () => void): void {
  try {
    const shown = new Notification(content.title, { body: content.body, tag: content.tag });
    shown.onclick = () => {
      window.focus();
      onClick();
      shown.close();
    };
  } catch (error) {
    console.warn('[Velmora] System notification failed:', error);
  }
}
