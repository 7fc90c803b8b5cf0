import type { MatrixSession } from '../api';

export type SignInStatus = 'loading' | 'error' | 'authenticated';

export interface SignInOutcome {
  status: SignInStatus;
  errorMessage: string | null;
}

/** What the sign-in sequence calls; the root view passes the real operations. */
export interface SignInSteps {
  initIdentityProvider(): Promise<boolean>;
  identity(): { username: string | undefined; token: string | undefined };
  setApiToken(token: string | null): void;
  /** From here on the backend client asks the identity provider for the current token. */
  keepApiTokenCurrent(): void;
  requestMatrixToken(accessToken: string): Promise<MatrixSession>;
  createChatSession(userId: string, accessToken: string, deviceId?: string): unknown;
  setLoggedIn(userId: string): void;
  loadCatalog(): Promise<unknown>;
  reportLogin(userId: string): Promise<unknown>;
  startSync(): Promise<unknown>;
  serverName: string;
  translate(key: string): string;
}

/**
 * Signs the user in and provisions the chat session. If the user is not yet signed in at the
 * identity provider, the document is left during the first step and this never settles; it runs
 * again in the document the identity provider sends the user back to. `cancelled` turns true when
 * the root view goes away, after which nothing is shown any more.
 */
export async function runSignIn(
  steps: SignInSteps,
  cancelled: () => boolean,
  show: (outcome: SignInOutcome) => void,
): Promise<void> {
  try {
    const signedIn = await steps.initIdentityProvider();
    if (cancelled()) return;
    if (!signedIn) {
      show({ status: 'error', errorMessage: steps.translate('auth.keycloakFailed') });
      return;
    }

    const { username, token } = steps.identity();
    steps.setApiToken(token ?? null);
    steps.keepApiTokenCurrent();

    try {
      const session = await steps.requestMatrixToken(token ?? '');
      steps.createChatSession(session.userId, session.accessToken, session.deviceId);
      steps.setLoggedIn(session.userId);
      // Side steps the workspace does not wait for; each reports its own failures.
      void steps.loadCatalog();
      steps.reportLogin(session.userId).catch(() => undefined);
      steps.startSync().catch((error: unknown) => console.error('[Velmora] Sync error:', error));
    } catch (error) {
      // The workspace still opens, without conversations.
      console.warn('[Velmora] Matrix token bridge unavailable:', error);
      console.warn('[Velmora] Chat will not work. Configure Matrix:AdminToken in .NET API.');
      steps.setLoggedIn(`@${username}:${steps.serverName}`);
    }

    if (!cancelled()) show({ status: 'authenticated', errorMessage: null });
  } catch (error) {
    console.error('[Velmora] Authentication failed:', error);
    if (!cancelled()) {
      show({ status: 'error', errorMessage: error instanceof Error ? error.message : steps.translate('auth.authFailed') });
    }
  }
}
