import { createChatSession, currentMatrixClient, forgetChatSession } from './session';

afterEach(() => {
  forgetChatSession();
  localStorage.clear();
  sessionStorage.clear();
  vi.restoreAllMocks();
});

it('builds the current client from the provisioned session, keeping nothing in web storage', async () => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  // Answer every homeserver request so that starting the client runs its storage-touching paths.
  const requests: string[] = [];
  vi.stubGlobal('fetch', vi.fn(async (input: RequestInfo | URL) => {
    const url = String(input);
    requests.push(url);
    if (url.includes('/filter')) return Response.json({ filter_id: 'f1' });
    if (url.includes('/sync')) return new Promise<Response>(() => undefined);
    if (url.includes('/versions')) return Response.json({ versions: ['v1.11'] });
    if (url.includes('/pushrules')) return Response.json({ global: {} });
    if (url.includes('/capabilities')) return Response.json({ capabilities: {} });
    return Response.json({});
  }));

  // A web view with WebRTC, as the real ones have: the SDK would then ask for TURN servers.
  vi.stubGlobal('RTCPeerConnection', class {});
  expect(currentMatrixClient()).toBeNull();
  const client = createChatSession('@alice:velmora.local', 'syt_secret', 'DEVICE1');
  expect(currentMatrixClient()).toBe(client);
  expect(client.getUserId()).toBe('@alice:velmora.local');
  expect(client.getDeviceId()).toBe('DEVICE1');
  expect(client.getAccessToken()).toBe('syt_secret');
  expect(client.baseUrl).toBe('http://127.0.0.1:8008');
  expect(client.getCrypto()).toBeUndefined();
  expect(console.info).toHaveBeenCalledWith('[Velmora] Matrix client initialized with provisioned token:', '@alice:velmora.local');

  await client.startClient({ initialSyncLimit: 1 });
  await vi.waitFor(() => expect(requests.some((url) => url.includes('/sync'))).toBe(true));
  client.stopClient();

  expect(requests.some((url) => url.includes('turnServer'))).toBe(false);
  expect(localStorage.length).toBe(0);
  expect(sessionStorage.length).toBe(0);
  vi.unstubAllGlobals();
});

it('replaces the current client with a new one and forgets it on request', () => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  const first = createChatSession('@a:velmora.local', 't1', 'D1');
  const second = createChatSession('@a:velmora.local', 't2', 'D2');
  expect(second).not.toBe(first);
  expect(currentMatrixClient()).toBe(second);
  forgetChatSession();
  expect(currentMatrixClient()).toBeNull();
});
