import { MatrixClient, MatrixScheduler, MemoryStore, type ICreateClientOpts } from 'matrix-js-sdk';
import { config } from '../app/config';

/**
 * The Matrix client of this front end: state in memory only, no end-to-end encryption, and no
 * VoIP (calls go through LiveKit), so it never polls the homeserver for TURN servers. For the
 * same reason it keeps no MatrixRTC sessions: the SDK would otherwise build one per room after
 * the first sync (thousands of objects and loggers on a large account) that nothing here reads.
 */
class ChatClient extends MatrixClient {
  constructor(options: ICreateClientOpts) {
    super(options);
    this.canSupportVoip = false;
    this.matrixRTC.start = () => undefined;
  }
}

let current: MatrixClient | null = null;

/** Builds the one Matrix client from a provisioned session and makes it the current one. */
export function createChatSession(userId: string, accessToken: string, deviceId?: string): MatrixClient {
  current = new ChatClient({
    baseUrl: config.homeserverUrl,
    accessToken,
    userId,
    deviceId,
    // No localStorage: the SDK would otherwise keep its filter ids there, and nothing of the
    // session may outlive the document.
    store: new MemoryStore(),
    scheduler: new MatrixScheduler(),
  });
  console.info('[Velmora] Matrix client initialized with provisioned token:', userId);
  return current;
}

export function currentMatrixClient(): MatrixClient | null {
  return current;
}

/** Drops the current client (after its logout); operations then fail with "Not connected". */
export function forgetChatSession(): void {
  current = null;
}
