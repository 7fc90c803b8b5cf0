/**
 * The translation keys the views look up, by group, each with an entry in the Dutch catalogue. A key
 * in PLURAL_KEYS is looked up with a `count` and stored as `<key>_one` and `<key>_other`.
 */
export const USED_KEYS = [
  'common.loading', 'common.save', 'common.cancel', 'common.close', 'common.search', 'common.yes',
  'common.no', 'common.active', 'common.unknown', 'common.retry', 'common.create', 'common.creating',
  'common.invite', 'common.inviting', 'common.change', 'common.name', 'common.system', 'common.simulated',
  'common.required', 'common.optional', 'common.allowed', 'common.blocked', 'common.restricted',
  'common.secured', 'common.topic', 'common.today', 'common.yesterday', 'common.platform', 'common.device',
  'common.connection', 'common.policy', 'common.notConnected', 'common.invited',
  'auth.logout', 'auth.username', 'auth.authFailed', 'auth.keycloakFailed',
  'chat.title', 'chat.noConversations', 'chat.startConversation', 'chat.typeMessage', 'chat.typeReply',
  'chat.editMessage', 'chat.editPlaceholder', 'chat.send', 'chat.edited', 'chat.conversations',
  'chat.directMessages', 'chat.external', 'chat.newDirectMessage', 'chat.newGroup', 'chat.externalContact',
  'chat.isTyping', 'chat.areTyping', 'chat.members', 'chat.voiceMessage', 'chat.attachment', 'chat.react',
  'chat.reply', 'chat.edit', 'chat.delete', 'chat.deleteRoom', 'chat.deleteRoomConfirm',
  'chat.imageNotAvailable', 'chat.videoNotAvailable', 'chat.audioNotAvailable', 'chat.fileNotAvailable',
  'chat.fileSaving', 'chat.fileSaveFailed', 'chat.loadingConversations',
  'chat.file', 'chat.image', 'chat.createRoom', 'chat.createRoomDescription', 'chat.inviteUser',
  'chat.inviteSent', 'chat.roomInfo', 'chat.directMessage', 'chat.groupChat', 'chat.scanWhatsApp',
  'chat.selectConversation', 'chat.beginConversation', 'chat.messagesSecured', 'chat.messageDeleted', 'chat.loadingHistory',
  'chat.beginOfHistory', 'chat.noResults', 'chat.searchByName', 'chat.startPrivateChat',
  'chat.startTypingToSearch', 'chat.starting', 'chat.startChat', 'chat.inviteDescription', 'chat.dropFile',
  'chat.namePlaceholder', 'chat.topicPlaceholder', 'chat.memberCount',
  'classification.title', 'classification.noClassification', 'classification.changeClassification',
  'classification.archiveActive', 'classification.set', 'classification.current', 'classification.archiving',
  'classification.federation', 'classification.retentionDays', 'classification.escalationWarning',
  'classification.escalationDetail', 'classification.justification',
  'classification.justificationPlaceholder', 'classification.saving', 'classification.notSet',
  'classification.invalidLevel',
  'admin.archive', 'admin.archiveStatus', 'admin.archived', 'admin.compliance', 'admin.export',
  'admin.auditTrail',
  'federation.title',
  'video.startCall', 'video.joinCall', 'video.camera', 'video.microphone', 'video.error',
  'video.joinMeeting', 'video.connecting', 'video.couldNotStart', 'video.incomingCall', 'video.acceptCall',
  'video.declineCall', 'video.inviteToCall', 'video.inviteToCallTitle', 'video.inviteNotification',
  'video.noOtherMembers', 'video.unavailableTitle', 'video.unavailable',
  'desktop.stoppedTitle', 'desktop.stoppedMessage',
  'meeting.schedule', 'meeting.title', 'meeting.description', 'meeting.startTime', 'meeting.endTime',
  'meeting.date', 'meeting.create', 'meeting.cancel', 'meeting.downloadIcs', 'meeting.upcoming',
  'meeting.joinNow', 'meeting.scheduledForDate', 'meeting.organizer', 'meeting.planMeeting',
  'meeting.meetingToday', 'meeting.cancelConfirm',
  'settings.title', 'settings.profile', 'settings.displayName', 'settings.changeAvatar',
  'settings.saveProfile', 'settings.bridges', 'settings.noBridges', 'settings.bridgeCouple',
  'settings.bridgePairingTitle', 'settings.bridgePairingStep1', 'settings.bridgePairingStep2WhatsApp',
  'settings.bridgePairingStep2Signal', 'settings.bridgePairingStep2Telegram',
  'settings.bridgePairingGenerating', 'settings.bridgePairingSuccess', 'settings.bridgePairingCancel',
  'settings.bridgePairingClose', 'settings.bridgeConnected', 'settings.bridgeNotConnected',
  'settings.backToChats', 'settings.theme', 'settings.darkMode', 'settings.lightMode', 'settings.language',
  'settings.about', 'settings.sync', 'settings.homeserver', 'settings.protocol', 'settings.deviceSecurity',
  'settings.trusted', 'settings.deviceRegistered', 'settings.deviceRegisteredDescription',
  'settings.deviceId', 'settings.appVersion', 'settings.trustStatus', 'settings.managedDevice',
  'settings.appCompliant', 'settings.activeSessions', 'settings.thisDevice', 'settings.lastActivityNow',
  'settings.futureFeatures',
  'settings.systemNotifications', 'settings.systemNotificationsHint',
  'video.chooseCamera', 'video.chooseMicrophone',
  'a11y.skipToContent', 'a11y.newMessage', 'a11y.newMention', 'a11y.channelFilter', 'a11y.mainNavigation',
  'nav.chats', 'nav.security', 'nav.settings', 'nav.admin',
  'errors.powerLevel', 'errors.forbidden', 'errors.notFound', 'errors.rateLimit', 'errors.serverError',
  'errors.network', 'errors.timeout', 'errors.saveFailed', 'errors.generic',
] as const;

export type UsedKey = (typeof USED_KEYS)[number];

export const PLURAL_KEYS: readonly UsedKey[] = ['chat.members', 'chat.memberCount'];

/** The catalogue entries behind USED_KEYS, with each plural key as its "_one" and "_other" forms. */
export const USED_ENTRIES: readonly string[] = USED_KEYS.flatMap((key) =>
  PLURAL_KEYS.includes(key) ? [`${key}_one`, `${key}_other`] : [key],
);

/**
 * Keys looked up with an inline Dutch default. No catalogue carries them, in any language, so the
 * Dutch default shows everywhere.
 */
export const INLINE_DEFAULTS = {
  'chat.messageRead': 'Gelezen',
  'chat.messageSent': 'Verzonden',
  'settings.bridgePairingTimeout': 'QR code verlopen. Probeer opnieuw.',
  'settings.bridgePairingFailed': 'Koppelen mislukt. Probeer opnieuw.',
  'settings.bridgePairingWaiting': 'Wachten op koppeling…',
  'settings.bridgePairingRetry': 'Opnieuw proberen',
  'meeting.errorPastDate': 'Starttijd mag niet in het verleden liggen',
  'meeting.errorEndBeforeStart': 'Eindtijd moet na de starttijd liggen',
  'common.done': '✓',
  'common.more': 'Meer',
} as const;

/** The inline default of `settings.bridgePairingNotSupported`, which names the platform. */
export function bridgePairingNotSupportedDefault(platform: string): string {
  return `${platform} bridge is nog niet beschikbaar.`;
}

export const INLINE_DEFAULT_KEYS: readonly string[] = [...Object.keys(INLINE_DEFAULTS), 'settings.bridgePairingNotSupported'];
