import { useEffect, useState } from 'react';
import { reportLogin, requestMatrixToken, setApiToken, setApiTokenSource } from '../api';
import { createChatSession, getFreshAccessToken, identity, initIdentityProvider } from '../auth';
import { loadCatalog } from '../classification';
import { translate } from '../i18n';
import { startSync } from '../matrix';
import { useAppStore } from '../store';
import { Workspace } from '../workspace';
import { config } from './config';
import { ErrorScreen } from './ErrorScreen';
import { LoadingScreen } from './LoadingScreen';
import { runSignIn, type SignInOutcome, type SignInSteps } from './signIn';

const signInSteps: SignInSteps = {
  initIdentityProvider,
  identity,
  setApiToken,
  keepApiTokenCurrent: () => setApiTokenSource(getFreshAccessToken),
  requestMatrixToken,
  createChatSession,
  setLoggedIn: (userId) => useAppStore.getState().setLoggedIn(userId),
  loadCatalog,
  reportLogin,
  startSync,
  serverName: config.serverName,
  translate: (key) => translate(key),
};

/** Gates the front end behind sign-in: loading screen, error screen, or the workspace. */
export function RootView({ steps = signInSteps }: { steps?: SignInSteps }) {
  const [outcome, setOutcome] = useState<SignInOutcome>({ status: 'loading', errorMessage: null });
  const isLoggedIn = useAppStore((state) => state.isLoggedIn);

  useEffect(() => {
    let cancelled = false;
    void runSignIn(steps, () => cancelled, setOutcome);
    return () => {
      cancelled = true;
    };
  }, [steps]);

  if (outcome.status === 'loading') return <LoadingScreen />;
  if (outcome.status === 'error') return <ErrorScreen message={outcome.errorMessage} />;
  // After signing out the workspace goes away at once while the identity provider's page opens.
  return isLoggedIn ? <Workspace /> : null;
}
