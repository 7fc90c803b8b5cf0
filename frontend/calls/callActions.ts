// The workspace's call actions: open the pre-join screen, fetch a token for the open conversation, and
// leave. The workspace holds the slot; these functions only change it through `update`.
import { config } from '../app/config';
import { requestCallToken as fetchCallToken } from '../api';
import { getFreshAccessToken } from '../auth';
import { translate } from '../i18n';
import { logError } from '../matrix/client';
import { setCallState } from './callState';
import { callsSupported } from './support';
import type { CallSession, CallSlot } from './types';

export type UpdateCallSlot = (change: (slot: CallSlot) => CallSlot) => void;

export const NO_ACTIVE_ROOM = 'Geen actieve room';
export const NO_VALID_TOKEN = 'Geen geldig token — log opnieuw in';

export interface CallDeps {
  getFreshAccessToken(): Promise<string | undefined>;
  requestCallToken(roomId: string, accessToken: string): Promise<{ token: string; roomName: string }>;
  setCallState(roomId: string, livekitRoom: string, serverUrl: string, active: boolean): Promise<void>;
  serverUrl: string;
}

const realDeps: CallDeps = {
  getFreshAccessToken,
  requestCallToken: fetchCallToken,
  setCallState,
  serverUrl: config.mediaServerUrl,
};

/** The failure's own message, else the generic "could not start" text. */
export function failureText(failure: unknown): string {
  const message = failure instanceof Error ? failure.message : '';
  return message || translate('video.couldNotStart');
}

/** Opens the pre-join screen; nothing happens without an open conversation. */
export function startCall(
  activeRoomId: string | null,
  update: UpdateCallSlot,
  deps: Pick<CallDeps, 'serverUrl'> & { callsSupported?: () => boolean } = realDeps,
): void {
  if (!activeRoomId) return;
  // Where the engine cannot carry a call, the notice says so instead of the call view failing.
  if (!(deps.callsSupported ?? callsSupported)()) return update((slot) => ({ ...slot, unavailable: true }));
  update((slot) => ({ ...slot, session: { serverUrl: deps.serverUrl }, error: null }));
}

/** The pre-join screen was closed while its token request was under way. */
export class CallCancelled extends Error {
  constructor() {
    super('Call cancelled');
    this.name = 'CallCancelled';
  }
}

/**
 * Fetches a token for the open conversation and records the call as active without waiting for the
 * write, so the conference connects at once. A failure after the room check is also kept as the
 * workspace's error text; every failure goes back to the caller. Once `cancelled` has fired (the user
 * closed the pre-join screen), a token that still arrives is dropped: no session, no call state, no
 * error.
 */
export async function requestToken(
  activeRoomId: string | null,
  update: UpdateCallSlot,
  deps: CallDeps = realDeps,
  cancelled?: AbortSignal,
): Promise<string> {
  if (!activeRoomId) throw new Error(NO_ACTIVE_ROOM);
  update((slot) => ({ ...slot, loading: true, error: null }));
  const stopIfCancelled = () => {
    if (cancelled?.aborted) throw new CallCancelled();
  };
  try {
    const accessToken = await deps.getFreshAccessToken();
    stopIfCancelled();
    if (!accessToken) throw new Error(NO_VALID_TOKEN);
    const { token, roomName } = await deps.requestCallToken(activeRoomId, accessToken);
    stopIfCancelled();
    const session: CallSession = { token, serverUrl: deps.serverUrl, roomName };
    update((slot) => ({ ...slot, session }));
    deps.setCallState(activeRoomId, roomName, deps.serverUrl, true).catch(() => undefined);
    return token;
  } catch (failure) {
    if (failure instanceof CallCancelled) throw failure;
    update((slot) => ({ ...slot, error: failureText(failure) }));
    logError('Failed to start call:', failure);
    throw failure;
  } finally {
    update((slot) => ({ ...slot, loading: false }));
  }
}

/** Closes the call view; the room is marked inactive only when a call was actually joined. */
export function disconnect(
  session: CallSession | null,
  activeRoomId: string | null,
  update: UpdateCallSlot,
  deps: Pick<CallDeps, 'setCallState'> = realDeps,
): void {
  if (session?.roomName && activeRoomId) {
    deps.setCallState(activeRoomId, session.roomName, session.serverUrl, false).catch(() => undefined);
  }
  update((slot) => ({ ...slot, session: null, error: null }));
}
