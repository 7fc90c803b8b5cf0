// Signs a test user in against the fake homeserver with the app's own chat-session code.
import type { MatrixClient } from 'matrix-js-sdk';
import { createChatSession, forgetChatSession } from '../../auth';
import { startSync } from '../session';
import { FakeHomeserver, nextSync } from './fakeHomeserver';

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

/** A signed-in client whose first sync carries `firstSync`. */
export async function signedIn(firstSync: object = {}, userId = ALICE): Promise<TestSession> {
  const server = new FakeHomeserver().install();
  const client = createChatSession(userId, 'token-1', 'DEVICE1');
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
