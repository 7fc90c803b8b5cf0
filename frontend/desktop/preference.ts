// Whether new messages also reach the desktop as system notifications: on unless the user turned
// it off in the settings; remembered like the language and the theme.
import { useSyncExternalStore } from 'react';

export const SYSTEM_NOTIFICATIONS_STORAGE_KEY = 'velmora_notifications';

const listeners = new Set<() => void>();

/** Only the stored word "off" turns them off; nothing stored, or unreadable storage, leaves them on. */
export function systemNotificationsEnabled(): boolean {
  try {
    return localStorage.getItem(SYSTEM_NOTIFICATIONS_STORAGE_KEY) !== 'off';
  } catch {
    return true;
  }
}

export function setSystemNotificationsEnabled(enabled: boolean): void {
  try {
    localStorage.setItem(SYSTEM_NOTIFICATIONS_STORAGE_KEY, enabled ? 'on' : 'off');
  } catch {
    // Storage refused: the choice holds for nothing beyond this call, like the theme's.
  }
  for (const listener of listeners) listener();
}

export function useSystemNotificationsEnabled(): boolean {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    systemNotificationsEnabled,
  );
}
