import { runSignIn, type SignInOutcome, type SignInSteps } from './signIn';

const session = { userId: '@alice:velmora.local', accessToken: 'syt_m', deviceId: 'DEV1' };

function steps(overrides: Partial<SignInSteps> = {}) {
  const calls: string[] = [];
  const record = <T,>(name: string, result: T) => vi.fn((...args: unknown[]) => {
    calls.push(args.length ? `${name}(${args.join(', ')})` : name);
    return result;
  });
  const base: SignInSteps = {
    initIdentityProvider: record('initIdentityProvider', Promise.resolve(true)),
    identity: () => ({ username: 'alice', token: 'kc-token' }),
    setApiToken: record('setApiToken', undefined),
    keepApiTokenCurrent: record('keepApiTokenCurrent', undefined),
    requestMatrixToken: record('requestMatrixToken', Promise.resolve(session)),
    createChatSession: record('createChatSession', {}),
    setLoggedIn: record('setLoggedIn', undefined),
    loadCatalog: record('loadCatalog', Promise.resolve()),
    reportLogin: record('reportLogin', Promise.resolve()),
    startSync: record('startSync', Promise.resolve()),
    serverName: 'velmora.local',
    translate: (key) => ({ 'auth.keycloakFailed': 'Keycloak authenticatie mislukt', 'auth.authFailed': 'Authenticatie mislukt' })[key] ?? key,
  };
  return { steps: { ...base, ...overrides }, calls };
}

async function run(s: SignInSteps, cancelled = () => false) {
  const shown: SignInOutcome[] = [];
  await runSignIn(s, cancelled, (outcome) => shown.push(outcome));
  await new Promise((resolve) => setTimeout(resolve, 0)); // let the unawaited side steps settle
  return shown;
}

let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

it('provisions the chat session in order and starts the side steps without waiting', async () => {
  const { steps: s, calls } = steps({ startSync: vi.fn(() => new Promise(() => undefined)) });
  expect(await run(s)).toEqual([{ status: 'authenticated', errorMessage: null }]);
  expect(calls).toEqual([
    'initIdentityProvider',
    'setApiToken(kc-token)',
    'keepApiTokenCurrent',
    'requestMatrixToken(kc-token)',
    'createChatSession(@alice:velmora.local, syt_m, DEV1)',
    'setLoggedIn(@alice:velmora.local)',
    'loadCatalog',
    'reportLogin(@alice:velmora.local)',
  ]);
  expect(warn).not.toHaveBeenCalled();
});

it('opens the workspace without conversations when the backend gives no Matrix session', async () => {
  const refusal = new Error('Failed to fetch');
  const { steps: s, calls } = steps({ requestMatrixToken: vi.fn(() => Promise.reject(refusal)) });
  expect(await run(s)).toEqual([{ status: 'authenticated', errorMessage: null }]);
  expect(calls).toEqual(['initIdentityProvider', 'setApiToken(kc-token)', 'keepApiTokenCurrent', 'setLoggedIn(@alice:velmora.local)']);
  expect(warn.mock.calls).toEqual([
    ['[Velmora] Matrix token bridge unavailable:', refusal],
    ['[Velmora] Chat will not work. Configure Matrix:AdminToken in .NET API.'],
  ]);
});

it('logs failed side steps without leaving the workspace', async () => {
  const syncFailure = new Error('sync refused');
  const { steps: s } = steps({
    reportLogin: vi.fn(() => Promise.reject(new SyntaxError('Unexpected end of JSON input'))),
    startSync: vi.fn(() => Promise.reject(syncFailure)),
  });
  expect(await run(s)).toEqual([{ status: 'authenticated', errorMessage: null }]);
  expect(error.mock.calls).toEqual([['[Velmora] Sync error:', syncFailure]]);
});

it.each([
  ['the identity provider cannot be initialised', { initIdentityProvider: () => Promise.resolve(false) }, 'Keycloak authenticatie mislukt', null],
  ['another step fails with an error', { setLoggedIn: () => { throw new Error('store broke'); } }, 'store broke', 'Authentication failed:'],
  ['another step fails with a non-error', { initIdentityProvider: () => Promise.reject('nope') }, 'Authenticatie mislukt', 'Authentication failed:'],
])('shows the error screen when %s', async (_case, override, message, logged) => {
  const { steps: s } = steps({
    ...override,
    // setLoggedIn also runs in the no-session path, so its failure escapes both paths.
    requestMatrixToken: vi.fn(() => Promise.reject(new Error('down'))),
  } as Partial<SignInSteps>);
  expect(await run(s)).toEqual([{ status: 'error', errorMessage: message }]);
  if (logged) expect(error.mock.calls[0][0]).toBe(`[Velmora] ${logged}`);
});

it('changes nothing once the root view has gone away', async () => {
  let gone = false;
  const { steps: s, calls } = steps({
    initIdentityProvider: vi.fn(async () => {
      gone = true;
      return true;
    }),
  });
  expect(await run(s, () => gone)).toEqual([]);
  expect(calls).toEqual([]);
});
