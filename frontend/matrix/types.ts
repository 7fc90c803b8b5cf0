// Records exchanged between the Matrix layer and the rest of the front end.
import type { RoomClassification } from '../classification/types';
import type { ActiveCall, MeetingInfo } from '../calls/types';

/** One joined member; `displayName` falls back to the user id's localpart. */
export interface MemberEntry {
  userId: string;
  displayName: string;
}

/** One hit of the homeserver's user directory. */
export interface DirectoryUser {
  userId: string;
  displayName: string | null;
  avatarUrl: string | null;
}

export interface OwnProfile {
  displayName: string | null;
  avatarUrl: string | null;
}

/** What the composer hands over for a message with mentions. */
export interface MentionPayload {
  body: string;
  formattedBody: string;
  mentionedUserIds: string[];
}

export interface BridgeInfo {
  bridgeId: string;
  externalPlatform: string;
  externalContactId: string;
  externalDisplayName: string | null;
}

/** One joined conversation as the views see it; rebuilt whole on every list refresh. */
export interface RoomSummary {
  roomId: string;
  name: string;
  topic?: string;
  isDirect: boolean;
  classification: RoomClassification | null;
  lastMessage?: string;
  /** Origin time of the last event of the live timeline. */
  lastMessageTime?: Date;
  unreadCount: number;
  memberCount: number;
  isArchived: boolean;
  activeCall: ActiveCall | null;
  nextMeeting: MeetingInfo | null;
  dmAvatarUrl?: string;
  bridgeInfo?: BridgeInfo;
}

/** A file to send: what the browser's File offers, so a File can be passed as is. */
export interface OutgoingFile {
  name: string;
  type: string;
  size: number;
}
