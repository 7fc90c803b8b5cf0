import { afterEach, describe, expect, it } from 'vitest';
import type { Notification } from '../store';
import { setSystemNotificationsEnabled, systemNotificationsEnabled, SYSTEM_NOTIFICATIONS_STORAGE_KEY } from './preference';
import { systemNotificationContent } from './systemNotification';
import { unreadConversationCount } from './unread';
import { addedNotifications } from './useDesktopSignals';

const note = (id: string, overrides: Partial<Notification> = {}): Notification => ({
  id,
  type: 'message',
  roomId: '!r:velmora.local',
  roomName: 'Crisisteam',
  senderName: 'Carol',
  preview: 'Lagebeeld volgt om 16:00 uur.',
  timestamp: 0,
  seen: false,
  ...overrides,
});

describe('systemNotificationContent', () => {
  it.each([
    ['shows the sender and the preview', false, 'Carol: Lagebeeld volgt om 16:00 uur.'],
    ['leaves the message out where the classification hides content', true, 'Carol'],
  ])('%s', (_what, hide, body) => {
    expect(systemNotificationContent(note('1'), hide)).toEqual({ title: 'Crisisteam', body, tag: 'velmora-!r:velmora.local' });
  });
});

describe('addedNotifications', () => {
  it('gives the notifications the store added, oldest first, and none for a change that only marks seen', () => {
    const before = [note('b'), note('a')];
    expect(addedNotifications([note('d'), note('c'), ...before], before).map((n) => n.id)).toEqual(['c', 'd']);
    expect(addedNotifications(before.map((n) => ({ ...n, seen: true })), before)).toEqual([]);
    expect(addedNotifications(before, before)).toEqual([]);
  });
});

describe('unreadConversationCount', () => {
  it('counts conversations, not messages', () => {
    expect(unreadConversationCount([{ unreadCount: 4 }, { unreadCount: 0 }, { unreadCount: 1 }])).toBe(2);
    expect(unreadConversationCount([])).toBe(0);
  });
});

describe('the system notifications setting', () => {
  afterEach(() => localStorage.clear());

  it('is on until turned off, and remembered under velmora_notifications', () => {
    expect(systemNotificationsEnabled()).toBe(true);
    setSystemNotificationsEnabled(false);
    expect(localStorage.getItem(SYSTEM_NOTIFICATIONS_STORAGE_KEY)).toBe('off');
    expect(systemNotificationsEnabled()).toBe(false);
    setSystemNotificationsEnabled(true);
    expect(systemNotificationsEnabled()).toBe(true);
  });
});
