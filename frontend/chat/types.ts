// Records of the conversation view. `TimelineMessage` is also the input of the composer's reply and
// edit modes, so the conversation pane passes these records back and forth.

export type TimelineMessageType = 'text' | 'image' | 'file' | 'audio' | 'video' | 'notice';

export interface MediaInfo {
  mimetype?: string;
  w?: number;
  h?: number;
  size?: number;
  thumbnailUrl?: string;
}

export interface ReplyQuote {
  eventId: string;
  sender: string;
  senderDisplayName: string;
  body: string;
}

export interface ReactionEntry {
  key: string;
  /** User ids, each once, in the order first seen. */
  senders: string[];
}

export interface TimelineMessage {
  eventId: string;
  roomId: string;
  sender: string;
  senderDisplayName: string;
  senderAvatarUrl?: string;
  body: string;
  timestamp: Date;
  type: TimelineMessageType;
  edited: boolean;
  mediaUrl?: string;
  filename?: string;
  mediaInfo?: MediaInfo;
  replyTo?: ReplyQuote;
  reactions?: ReactionEntry[];
  readStatus?: 'read' | 'sent';
  /** The message was deleted (redacted); it is drawn as a muted placeholder, never as an empty bubble. */
  redacted?: boolean;
}

/** One row of the drawn list: the message with its place in its sender's run and its day. */
export interface GroupedMessage {
  message: TimelineMessage;
  /** Starts a run: shows avatar and header. */
  isFirst: boolean;
  /** Ends a run: the next row does not continue it. */
  isLast: boolean;
  /** The run has more than one row and this is its last: the time shows again under it. */
  showTimeBelow: boolean;
  /** A date separator stands before this row. */
  separatorBefore: boolean;
}
