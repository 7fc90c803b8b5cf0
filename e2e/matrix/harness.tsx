// The page the Matrix end-to-end tests drive: the front end's real sign-in sequence, store, chat
// session and Matrix layer, without the workspace views. The sync listener is mounted through the
// same hook the workspace uses. The test reads the store and calls the layer through
// `window.velmora`.
import { createRoot } from 'react-dom/client';
import { getFreshAccessToken, identity, initIdentityProvider } from '../../frontend/auth';
import { currentMatrixClient, createChatSession } from '../../frontend/auth/session';
import { reportLogin, requestMatrixToken, setApiToken, setApiTokenSource } from '../../frontend/api';
import { useAppStore } from '../../frontend/store';
import { runSignIn } from '../../frontend/app/signIn';
import { config } from '../../frontend/app/config';
import * as matrix from '../../frontend/matrix';

function Listener() {
  matrix.useSyncListener();
  return null;
}

// Every list the store held, by size, so a test can see that it never went blank.
const listSizes: number[] = [];
useAppStore.subscribe((state, previous) => {
  if (state.rooms !== previous.rooms) listSizes.push(state.rooms.length);
});

const harness = { store: useAppStore, matrix, currentMatrixClient, listSizes, ready: false, error: null as string | null };
Object.assign(window, { velmora: harness });

createRoot(document.getElementById('root')!).render(<Listener />);

void runSignIn(
  {
    initIdentityProvider,
    identity,
    setApiToken,
    keepApiTokenCurrent: () => setApiTokenSource(getFreshAccessToken),
    requestMatrixToken,
    createChatSession,
    setLoggedIn: (userId) => useAppStore.getState().setLoggedIn(userId),
    loadCatalog: async () => undefined,
    reportLogin,
    startSync: matrix.startSync,
    serverName: config.serverName,
    translate: (key) => key,
  },
  () => false,
  (outcome) => {
    harness.ready = outcome.status === 'authenticated';
    harness.error = outcome.errorMessage;
  },
);
