// The binding between the store and the desktop, mounted once by the workspace: every notification
// the in-app centre adds is announced to screen readers and, while the window is in the background,
// raised as a system notification (a mention also asks for attention); the number of unread
// conversations goes to the launcher badge.
import { useEffect } from 'react';
import { announce } from '../a11y';
import { hidesMessageContent } from '../matrix/notificationPreview';
import { translate } from '../i18n';
import { useAppStore, type AppState, type Notification } from '../store';
import { systemNotificationsEnabled } from './preference';
import { tellShell } from './shellChannel';
import {
  notificationsPermitted,
  requestNotificationPermission,
  showSystemNotification,
  systemNotificationContent,
  windowInBackground,
} from './systemNotification';
import { unreadConversationCount } from './unread';

function announcement(n: Notification): string {
  const values = { sender: n.senderName, room: n.roomName };
  return n.type === 'mention' ? translate('a11y.newMention', values) : translate('a11y.newMessage', values);
}

function raise(n: Notification, state: AppState, openConversation: (roomId: string) => void): void {
  announce(announcement(n));
  if (!windowInBackground()) return;
  if (n.type === 'mention') tellShell({ kind: 'attention' });
  if (!systemNotificationsEnabled() || !notificationsPermitted()) return;
  const classification = state.rooms.find((r) => r.roomId === n.roomId)?.classification;
  showSystemNotification(systemNotificationContent(n, hidesMessageContent(classification)), () => openConversation(n.roomId));
}

/** The notifications in `next` that `previous` did not have, oldest first. */
export function addedNotifications(next: readonly Notification[], previous: readonly Notification[]): Notification[] {
  if (next === previous) return [];
  const known = new Set(previous.map((n) => n.id));
  return next.filter((n) => !known.has(n.id)).reverse();
}

export function useDesktopSignals(openConversation: (roomId: string) => void): void {
  useEffect(() => {
    requestNotificationPermission();
    let unread = unreadConversationCount(useAppStore.getState().rooms);
    tellShell({ kind: 'unread', count: unread });
    const stop = useAppStore.subscribe((state, previous) => {
      for (const n of addedNotifications(state.notifications, previous.notifications)) raise(n, state, openConversation);
      const count = unreadConversationCount(state.rooms);
      if (count !== unread) {
        unread = count;
        tellShell({ kind: 'unread', count });
      }
    });
    return () => {
      stop();
      // Signed out or gone: the launcher shows no count of a session that is no longer there.
      tellShell({ kind: 'unread', count: 0 });
    };
  }, [openConversation]);
}
