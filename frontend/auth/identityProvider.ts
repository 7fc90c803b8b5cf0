import Keycloak from 'keycloak-js';
import { config } from '../app/config';

/** The part of the Keycloak adapter this module uses; tests pass their own. */
export interface IdentityProviderAdapter {
  token?: string;
  idToken?: string;
  tokenParsed?: { preferred_username?: string };
  init(options: { onLoad: 'login-required'; checkLoginIframe: boolean; pkceMethod: 'S256' }): Promise<boolean>;
  updateToken(minValidity: number): Promise<boolean>;
  login(): Promise<void>;
  logout(options: { redirectUri: string }): Promise<void>;
}

export const RENEWAL_INTERVAL_MS = 10_000;
/** Renew when the access token has less than this many seconds left. */
export const RENEWAL_THRESHOLD_S = 30;

/**
 * The front end's own address, for the identity provider to send a signed-out user back to.
 * Built from scheme and host rather than `location.origin`, which is "null" for the desktop
 * window's own (non-http) scheme.
 */
export function ownOrigin(): string {
  return `${window.location.protocol}//${window.location.host}`;
}

export function createIdentityProvider(adapter: IdentityProviderAdapter) {
  let pending: Promise<boolean> | null = null;
  let renewalTimer: ReturnType<typeof setInterval> | null = null;

  function startRenewal(): void {
    if (renewalTimer !== null) return;
    // Runs until the document is left; a failed renewal leaves it through a new sign-in.
    renewalTimer = setInterval(() => {
      adapter.updateToken(RENEWAL_THRESHOLD_S).catch(() => {
        console.warn('[Velmora] Token refresh failed, redirecting to login');
        void adapter.login();
      });
    }, RENEWAL_INTERVAL_MS);
  }

  async function initialise(): Promise<boolean> {
    try {
      // Without an answer of the identity provider in the address, this leaves the document for the
      // sign-in page and never settles.
      const signedIn = await adapter.init({ onLoad: 'login-required', checkLoginIframe: false, pkceMethod: 'S256' });
      if (signedIn) {
        console.info('[Velmora] Keycloak authenticated:', adapter.tokenParsed?.preferred_username);
        startRenewal();
      }
      return signedIn;
    } catch (failure) {
      console.error('[Velmora] Keycloak init failed:', failure);
      pending = null;
      return false;
    }
  }

  return {
    adapter,

    /** Signs in once per document; every caller shares the one pending result. */
    initIdentityProvider(): Promise<boolean> {
      pending ??= initialise();
      return pending;
    },

    /**
     * A token valid for at least 30 more seconds, or nothing after starting a new sign-in. With `force`
     * it is renewed whatever its expiry says (a server has just refused it).
     */
    async getFreshAccessToken({ force = false }: { force?: boolean } = {}): Promise<string | undefined> {
      try {
        // The adapter takes -1 as "renew now".
        await adapter.updateToken(force ? -1 : RENEWAL_THRESHOLD_S);
        return adapter.token;
      } catch {
        console.warn('[Velmora] Failed to refresh token');
        void adapter.login();
        return undefined;
      }
    },

    /** Leaves the document for the identity provider's logout page, which sends the user back here. */
    signOutIdentityProvider(): void {
      pending = null;
      void adapter.logout({ redirectUri: ownOrigin() });
    },
  };
}

// One adapter per document, created when the front end starts; it sends nothing until initialised.
const identityProvider = createIdentityProvider(
  new Keycloak({ url: config.identityProviderUrl, realm: config.realm, clientId: config.clientId }) as IdentityProviderAdapter,
);

export const { initIdentityProvider, getFreshAccessToken, signOutIdentityProvider } = identityProvider;

/** The signed-in user's login name and access token, once initialised. */
export function identity(): { username: string | undefined; token: string | undefined } {
  return { username: identityProvider.adapter.tokenParsed?.preferred_username, token: identityProvider.adapter.token };
}
