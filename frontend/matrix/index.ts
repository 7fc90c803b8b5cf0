// What the rest of the front end may use from the Matrix layer.
export * from './eventTypes';
export type * from './types';
export { localpart, matrixClient, memberDisplayName } from './client';
export { msgtypeForMime } from './content';
export {
  startSync,
  loadOlderMessages,
  logoutMatrix,
  getCurrentUserId,
  getServerName,
  roomNameWithoutEnglishFallback,
} from './session';
export { createRoom, letMembersWriteState, findExistingDirectRoom, openDirectRoom, inviteUser, deleteRoom } from './rooms';
export {
  sendRoomEvent,
  sendFileMessage,
  sendEdit,
  sendReaction,
  sendReply,
  sendPlainText,
  sendMessage,
  redactMessage,
  sendTypingNotice,
  sendReadMarker,
} from './messages';
export { getJoinedMembers, loadRoomMembers, searchUsers, getOwnProfile, setOwnDisplayName, setOwnAvatarUrl } from './people';
export {
  uploadMedia,
  mediaDownloadUrl,
  mediaThumbnailUrl,
  mediaHeaders,
  fetchMedia,
  useMediaObjectUrl,
  formatFileSize,
  UPLOAD_LIMIT_BYTES,
} from './media';
export type { MediaState, ThumbnailMethod } from './media';
export { playStreamed } from './mediaStreaming';
export { buildRoomSummary, UNNAMED_ROOM } from './roomSummary';
export { registerRoomStateReaders } from './roomReaders';
export type { RoomStateReaders } from './roomReaders';
export {
  refreshRoomList,
  scheduleRoomListRefresh,
  bridgeRoomCache,
  invalidateBridgeRoomCache,
} from './roomList';
export { startSyncListener, stopSyncListener, autoJoinInvites } from './syncListener';
export { useSyncListener } from './useSyncListener';
export { useRoomMembersLoaded } from './useRoomMembers';
export { playMessageSound, playMentionSound, unlockAudio } from './sounds';
