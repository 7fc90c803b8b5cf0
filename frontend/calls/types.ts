/** A room's running call; used by the views only as a flag. */
export interface ActiveCall {
  livekitRoom: string;
  serverUrl: string;
}

/** A call ringing in another conversation (the store's `incomingCall`). */
export interface IncomingCall {
  roomId: string;
  roomName: string;
}

/** The workspace's open call view. */
export interface CallSession {
  /** LiveKit access token; absent until the token request succeeded. */
  token?: string;
  serverUrl: string;
  /** LiveKit room name from the token response; absent until then. */
  roomName?: string;
}

/** One scheduled meeting. */
export interface MeetingInfo {
  meetingId: string;
  title: string;
  /** Absent when the description is empty. */
  description?: string;
  startTime: string;
  endTime: string;
  organizer: string;
  organizerName: string;
  status: string;
}

/** The workspace's call slot: the open call with its token-request flag and last start failure. */
export interface CallSlot {
  session: CallSession | null;
  loading: boolean;
  error: string | null;
  /** A call was asked for where the engine cannot carry one: the notice saying so is shown. */
  unavailable?: boolean;
}
