// The front end's presence on the desktop: system notifications, the launcher badge and the urgency hint.
export { useDesktopSignals, addedNotifications } from './useDesktopSignals';
export { setSystemNotificationsEnabled, systemNotificationsEnabled, useSystemNotificationsEnabled, SYSTEM_NOTIFICATIONS_STORAGE_KEY } from './preference';
export { requestNotificationPermission, systemNotificationContent } from './systemNotification';
export { unreadConversationCount } from './unread';
export { SHELL_EVENT, type ShellMessage } from './shellChannel';
