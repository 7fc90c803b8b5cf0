// Sign-in at the identity provider and the Matrix session provisioned from it.
export {
  initIdentityProvider,
  getFreshAccessToken,
  signOutIdentityProvider,
  identity,
} from './identityProvider';
export { createChatSession, currentMatrixClient, forgetChatSession } from './session';
export { signOut } from './signOut';
