import { API_TIMEOUT_MS, ApiError, ApiTimeoutError, apiRequest, bearerOverride, setApiToken, setApiTokenSource } from './client';
import { createBridgeRoom, getBridgePairingStatus, listBridgeRooms, reportLogin, startBridgePairing } from './endpoints';

const BASE = 'http://127.0.0.1:8008';

function answer(status: number, body: string | null) {
  const fetchMock = vi.fn(async () => new Response(body, { status }));
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

function sent(fetchMock: ReturnType<typeof answer>, call = 0) {
  const [url, init] = fetchMock.mock.calls[call] as unknown as [string, RequestInit];
  return { url, method: init.method, body: init.body as string | undefined, headers: new Headers(init.headers) };
}

afterEach(() => {
  setApiToken(null);
  setApiTokenSource(null);
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('apiRequest headers', () => {
  it.each([
    // stored token, request options, expected Authorization
    [null, {}, null],
    ['stored', {}, 'Bearer stored'],
    ['stored', bearerOverride('explicit'), 'Bearer explicit'],
    [null, bearerOverride('explicit'), 'Bearer explicit'],
    ['stored', { headers: { authorization: 'Bearer lower' } }, 'Bearer lower'],
  ])('stored %s with %j sends Authorization %s', async (stored, options, expected) => {
    const fetchMock = answer(200, '[]');
    setApiToken(stored);
    await apiRequest('/api/bridges', options);
    const { headers, url, method } = sent(fetchMock);
    expect(url).toBe(`${BASE}/api/bridges`);
    expect(method).toBe('GET');
    expect(headers.get('Authorization')).toBe(expected);
    // Every request, a GET without body included, declares JSON.
    expect(headers.get('Content-Type')).toBe('application/json');
  });

  it('lets the request replace Content-Type', async () => {
    const fetchMock = answer(200, '{}');
    await apiRequest('/x', { headers: { 'Content-Type': 'text/plain' } });
    expect(sent(fetchMock).headers.get('Content-Type')).toBe('text/plain');
  });
});

describe('apiRequest failures', () => {
  it.each([
    [403, '{"error":"Geen toegang"}', 'Geen toegang'],
    [403, '{"Error":"Forbidden by policy"}', 'Forbidden by policy'],
    [403, '{"error":"","Error":"Upper wins over empty"}', 'Upper wins over empty'],
    [403, '{"error":""}', 'API error: 403'],
    [403, '<html><body>Forbidden</body></html>', 'API error: 403'],
    [500, '', 'API error: 500'],
    [502, '"just a string"', 'API error: 502'],
  ])('status %d with body %s fails with "%s"', async (status, body, message) => {
    answer(status, body);
    const failure = await apiRequest('/api/x').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ name: 'ApiError', message, status });
  });

  it('fails with the JSON parser error on a 204, and with the network error when unreachable', async () => {
    answer(204, null);
    const parse = await reportLogin('@a:velmora.local').catch((e: unknown) => e);
    expect(parse).toBeInstanceOf(SyntaxError);

    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
    const network = await apiRequest('/api/x').catch((e: unknown) => e);
    expect(network).not.toBeInstanceOf(ApiError);
    expect(network).toMatchObject({ message: 'Failed to fetch' });
  });
});

describe('apiRequest token renewal', () => {
  /** An identity provider whose token changes with every forced renewal. */
  function renewingSource() {
    let generation = 1;
    const source = vi.fn(async ({ force = false }: { force?: boolean } = {}) => {
      if (force) generation += 1;
      return `kc-${generation}`;
    });
    setApiTokenSource(source);
    return source;
  }

  /** A backend that accepts only `accepted` and answers 401 otherwise. */
  function backendAccepting(accepted: string) {
    const fetchMock = vi.fn(async (_url: string, init: RequestInit) =>
      new Headers(init.headers).get('Authorization') === `Bearer ${accepted}`
        ? new Response('[]', { status: 200 })
        : new Response('{"error":"Invalid or expired token"}', { status: 401 }),
    );
    vi.stubGlobal('fetch', fetchMock);
    return fetchMock;
  }

  it('asks the source for the current token on every request instead of keeping the sign-in token', async () => {
    setApiToken('sign-in-token');
    const source = renewingSource();
    const fetchMock = backendAccepting('kc-1');
    await apiRequest('/api/bridges');
    await apiRequest('/api/bridges/connections');
    expect(source).toHaveBeenCalledTimes(2);
    expect(source).toHaveBeenCalledWith({ force: false });
    expect(fetchMock.mock.calls.map((call) => new Headers(call[1].headers).get('Authorization'))).toEqual(['Bearer kc-1', 'Bearer kc-1']);
  });

  it('renews once and retries a request the backend refused with 401', async () => {
    const source = renewingSource();
    const fetchMock = backendAccepting('kc-2');
    await expect(apiRequest('/api/bridges')).resolves.toEqual([]);
    expect(source.mock.calls).toEqual([[{ force: false }], [{ force: true }]]);
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it('gives up after the one retry, and leaves requests with their own token alone', async () => {
    renewingSource();
    const fetchMock = backendAccepting('never');
    await expect(apiRequest('/api/bridges')).rejects.toMatchObject({ status: 401, message: 'Invalid or expired token' });
    expect(fetchMock).toHaveBeenCalledTimes(2);

    fetchMock.mockClear();
    await expect(apiRequest('/api/auth/matrix-token', bearerOverride('explicit'))).rejects.toMatchObject({ status: 401 });
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it('keeps the last token when the source has none, and does not retry without a new one', async () => {
    setApiToken('sign-in-token');
    setApiTokenSource(async () => undefined);
    const fetchMock = backendAccepting('other');
    await expect(apiRequest('/api/bridges')).rejects.toMatchObject({ status: 401 });
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(new Headers(fetchMock.mock.calls[0][1].headers).get('Authorization')).toBe('Bearer sign-in-token');
  });
});

describe('apiRequest time-out', () => {
  it('fails a request that is never answered with a clear error once the time-out has passed', async () => {
    vi.useFakeTimers();
    vi.stubGlobal(
      'fetch',
      vi.fn((_url: string, init: RequestInit) => new Promise((_resolve, reject) => {
        init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
      })),
    );
    const outcome = apiRequest('/api/bridges').catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(API_TIMEOUT_MS - 1);
    let settled = false;
    void outcome.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const failure = await outcome;
    expect(failure).toBeInstanceOf(ApiTimeoutError);
    expect(failure).toMatchObject({ message: 'Backend request /api/bridges timed out after 30 s' });
  });

  it('also bounds a body that never finishes', async () => {
    vi.useFakeTimers();
    vi.stubGlobal(
      'fetch',
      vi.fn(async (_url: string, init: RequestInit) => {
        const body = new ReadableStream({
          start(controller) {
            init.signal?.addEventListener('abort', () => controller.error(new DOMException('aborted', 'AbortError')));
          },
        });
        return new Response(body, { status: 200 });
      }),
    );
    const outcome = apiRequest('/api/bridges').catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(API_TIMEOUT_MS);
    expect(await outcome).toBeInstanceOf(ApiTimeoutError);
  });
});

describe('endpoint encoding', () => {
  it('percent-encodes pairing session ids but inserts bridge ids as given', async () => {
    const fetchMock = answer(200, '{}');
    await getBridgePairingStatus('a/b c');
    await listBridgeRooms('br-1');
    expect(sent(fetchMock, 0).url).toBe(`${BASE}/api/bridges/pairing/a%2Fb%20c/status`);
    expect(sent(fetchMock, 1).url).toBe(`${BASE}/api/bridges/br-1/rooms`);
  });

  it('leaves absent optional fields out of the body rather than sending null', async () => {
    const fetchMock = answer(200, '{}');
    await createBridgeRoom('br-1', '+31600000000', undefined, 'PUBLIC', true, '!r:velmora.local');
    await startBridgePairing('WhatsApp', null);
    await createBridgeRoom('br-1', '+31600000000', 'Jan', 'PUBLIC', false, '!r:velmora.local');
    expect(sent(fetchMock, 0).body).toBe(
      '{"externalContactId":"+31600000000","defaultClassificationCode":"PUBLIC","archivingEnabled":true,"roomId":"!r:velmora.local"}',
    );
    expect(sent(fetchMock, 1).body).toBe('{"platform":"WhatsApp"}');
    expect(JSON.parse(sent(fetchMock, 2).body!)).toMatchObject({ externalDisplayName: 'Jan', archivingEnabled: false });
    expect(sent(fetchMock, 0).method).toBe('POST');
  });
});
