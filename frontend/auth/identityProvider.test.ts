import { createIdentityProvider, type IdentityProviderAdapter } from './identityProvider';

function fakeAdapter(init: () => Promise<boolean>) {
  return {
    token: 'access-1',
    tokenParsed: { preferred_username: 'alice' },
    init: vi.fn(init),
    updateToken: vi.fn(async () => true),
    login: vi.fn(async () => undefined),
    logout: vi.fn(async () => undefined),
  } satisfies IdentityProviderAdapter;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('initIdentityProvider', () => {
  it('initialises once for concurrent and later callers, with the sign-in options', async () => {
    const adapter = fakeAdapter(async () => true);
    const idp = createIdentityProvider(adapter);
    const results = await Promise.all([idp.initIdentityProvider(), idp.initIdentityProvider()]);
    expect(await idp.initIdentityProvider()).toBe(true);
    expect(results).toEqual([true, true]);
    expect(adapter.init).toHaveBeenCalledTimes(1);
    expect(adapter.init).toHaveBeenCalledWith({ onLoad: 'login-required', checkLoginIframe: false, pkceMethod: 'S256' });
    expect(console.info).toHaveBeenCalledWith('[Velmora] Keycloak authenticated:', 'alice');
  });

  it('reports failure as false, logs it, and tries again on the next call', async () => {
    const failure = new Error('network');
    let attempts = 0;
    const adapter = fakeAdapter(async () => {
      attempts += 1;
      // The real adapter refuses a second initialisation in the same document.
      if (attempts > 1) throw new Error("A 'Keycloak' instance can only be initialized once.");
      throw failure;
    });
    const idp = createIdentityProvider(adapter);
    expect(await idp.initIdentityProvider()).toBe(false);
    expect(console.error).toHaveBeenCalledWith('[Velmora] Keycloak init failed:', failure);
    expect(await idp.initIdentityProvider()).toBe(false);
    expect(adapter.init).toHaveBeenCalledTimes(2);
    // No renewal runs without a sign-in.
    await vi.advanceTimersByTimeAsync(30_000);
    expect(adapter.updateToken).not.toHaveBeenCalled();
  });
});

describe('token renewal', () => {
  it('asks every 10 s for a token valid 30 s more, and signs in anew when that fails', async () => {
    const adapter = fakeAdapter(async () => true);
    const idp = createIdentityProvider(adapter);
    await idp.initIdentityProvider();
    await vi.advanceTimersByTimeAsync(9_999);
    expect(adapter.updateToken).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(adapter.updateToken).toHaveBeenCalledWith(30);
    adapter.updateToken.mockRejectedValueOnce(undefined);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(console.warn).toHaveBeenCalledWith('[Velmora] Token refresh failed, redirecting to login');
    expect(adapter.login).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(adapter.updateToken).toHaveBeenCalledTimes(3);
  });

  it('getFreshAccessToken gives the renewed token, or nothing after starting a new sign-in', async () => {
    const adapter = fakeAdapter(async () => true);
    adapter.updateToken.mockImplementationOnce(async () => {
      adapter.token = 'access-2';
      return true;
    });
    const idp = createIdentityProvider(adapter);
    expect(await idp.getFreshAccessToken()).toBe('access-2');
    expect(adapter.updateToken).toHaveBeenLastCalledWith(30);
    // A refused token is renewed whatever its expiry says.
    await idp.getFreshAccessToken({ force: true });
    expect(adapter.updateToken).toHaveBeenLastCalledWith(-1);
    adapter.updateToken.mockRejectedValueOnce(undefined);
    expect(await idp.getFreshAccessToken()).toBeUndefined();
    expect(console.warn).toHaveBeenCalledWith('[Velmora] Failed to refresh token');
    expect(adapter.login).toHaveBeenCalledTimes(1);
  });
});

it('signs out to the front end’s own origin and initialises anew afterwards', async () => {
  const adapter = fakeAdapter(async () => true);
  const idp = createIdentityProvider(adapter);
  await idp.initIdentityProvider();
  window.history.replaceState(null, '', '/some/path?tab=chats#x');
  idp.signOutIdentityProvider();
  expect(adapter.logout).toHaveBeenCalledWith({ redirectUri: 'http://localhost:3000' });
  await idp.initIdentityProvider();
  expect(adapter.init).toHaveBeenCalledTimes(2);
});
