// Signs a test user in against the fake homeserver with the app's own chat-session code.
import type { MatrixClient } from 'matrix-js-sdk';
import { logger } from 'matrix-js-sdk/lib/logger';
import { createChatSession, forgetChatSession } from '../../auth/session';
import { startSync } from '../session';
import { FakeHomeserver, nextSync } from './fakeHomeserver';

// The client's own request log would drown the test output.
// The client's logger is a loglevel logger underneath; its typings leave the level setter out.
(logger as unknown as { setLevel(level: string): void }).setLevel('silent');

export const ALICE = '@alice:velmora.local';
export const BOB = '@bob:velmora.local';
export const CAROL = '@carol:velmora.local';

export interface TestSession {
  server: FakeHomeserver;
  client: MatrixClient;
  /** Queues a sync answer and waits until the client has processed it. */
  sync(body: object): Promise<void>;
  end(): void;
}

export interface SignInOptions {
  userId?: string;
  /** Runs once the client exists, before its first sync: routes, listeners. */
  beforeSync?: (server: FakeHomeserver) => void;
}

/** A signed-in client whose first sync carries `firstSync`. */
export async function signedIn(firstSync: object = {}, options: SignInOptions = {}): Promise<TestSession> {
  const server = new FakeHomeserver().install();
  const client = createChatSession(options.userId ?? ALICE, 'token-1', 'DEVICE1');
  options.beforeSync?.(server);
  const session: TestSession = {
    server,
    client,
    async sync(body) {
      const done = nextSync(session.client);
      server.pushSync(body);
      await done;
    },
    end() {
      session.client.stopClient();
      forgetChatSession();
      server.uninstall();
    },
  };
  const prepared = nextSync(client);
  server.pushSync(firstSync);
  await startSync();
  await prepared;
  return session;
}
