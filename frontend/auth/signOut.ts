import { logoutMatrix } from '../matrix';
import { useAppStore } from '../store';
import { signOutIdentityProvider } from './identityProvider';

/**
 * How long signing out waits for the homeserver to end the Matrix session. Leaving the document at
 * once would cut that request short and leave the device's token valid; a homeserver that does not
 * answer within this time must not keep the user from signing out.
 */
export const MATRIX_LOGOUT_WAIT_MS = 3_000;

/** Signs the user out of Matrix, the app and the identity provider, in that order. */
export async function signOut(): Promise<void> {
  const matrixLogout = logoutMatrix().catch(() => undefined);
  useAppStore.getState().setLoggedOut();
  let timer: ReturnType<typeof setTimeout> | undefined;
  await Promise.race([matrixLogout, new Promise((resolve) => (timer = setTimeout(resolve, MATRIX_LOGOUT_WAIT_MS)))]);
  clearTimeout(timer);
  signOutIdentityProvider();
}
