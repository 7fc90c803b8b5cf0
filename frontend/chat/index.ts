// What the rest of the front end may use from the conversation view.
export type { TimelineMessage, TimelineMessageType, ReplyQuote, ReactionEntry, MediaInfo } from './types';
export { Timeline, type TimelineProps } from './Timeline';
export { Composer, type ComposerProps } from './Composer';
export { NotificationBell, markRoomNotificationsSeen, type NotificationBellProps } from './NotificationBell';
export { useTimelineMessages } from './useTimelineMessages';
export { buildTimeline, buildTimelineMessage, buildReplyQuote, collectReactions } from './timelineModel';
export { groupMessages, dateSeparatorLabel, displayLocale, formatTimeOfDay } from './grouping';
export { isPairingCode, isEmojiOnly } from './text';
export { emojiCategories, QUICK_REACTIONS } from './emoji';
export { formatNotificationAge, notificationPreview, hidesMessageContent, HIDE_PREVIEW_FROM_ORDINAL } from './notifications';
