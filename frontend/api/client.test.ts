import { ApiError, apiRequest, bearerOverride, setApiToken } from './client';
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
  vi.unstubAllGlobals();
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
