import { PairingSession, type PairingBackend, type PairingState } from './pairingSession';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
}
function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

/** A backend that numbers its sessions and codes and answers the status from a script. */
function fakeBackend(statuses: (sessionId: string, call: number) => Promise<{ status: string }> = async () => ({ status: 'Waiting' })) {
  let sessions = 0;
  let refreshes = 0;
  let statusCalls = 0;
  const backend = {
    start: vi.fn(async () => {
      sessions += 1;
      return { sessionId: `s/${sessions}`, qrData: `code-${sessions}-0` };
    }),
    status: vi.fn((sessionId: string) => statuses(sessionId, ++statusCalls)),
    refresh: vi.fn(async (sessionId: string) => ({ qrData: `${sessionId}-refresh-${++refreshes}` })),
  } satisfies PairingBackend;
  return backend;
}

function startSession(platform: string, backend: PairingBackend, userId: string | null = '@alice:velmora.local') {
  const states: PairingState[] = [];
  const session = new PairingSession(platform, () => userId, (state) => states.push(state), backend);
  return { session, states };
}

it('keeps waiting for two minutes: codes at 25, 50, 75 and 100 s and 40 status requests', async () => {
  const backend = fakeBackend();
  const { session, states } = startSession('WhatsApp', backend);
  session.begin();
  await vi.advanceTimersByTimeAsync(0);
  expect(session.current).toEqual({ step: 'qr', code: 'code-1-0', error: null });

  const codeAt: Array<[number, string | null]> = [];
  for (let second = 1; second <= 120; second += 1) {
    const before = session.current.code;
    await vi.advanceTimersByTimeAsync(1_000);
    if (session.current.code !== before) codeAt.push([second, session.current.code]);
  }
  expect(codeAt).toEqual([
    [25, 's/1-refresh-1'],
    [50, 's/1-refresh-2'],
    [75, 's/1-refresh-3'],
    [100, 's/1-refresh-4'],
  ]);
  expect(backend.status).toHaveBeenCalledTimes(40);
  expect(backend.start).toHaveBeenCalledWith('WhatsApp', '@alice:velmora.local');
  expect(states.every((state) => state.step === 'qr')).toBe(true);
  session.close();
});

it('closing while the first code is generated leaves no polling, even when the answer comes later', async () => {
  const backend = fakeBackend();
  const start = deferred<{ sessionId: string; qrData: string }>();
  backend.start.mockReturnValueOnce(start.promise);
  const { session } = startSession('Signal', backend);
  session.begin();
  session.close();
  start.resolve({ sessionId: 'late', qrData: 'late-code' });
  await vi.advanceTimersByTimeAsync(60_000);
  expect(backend.status).not.toHaveBeenCalled();
  expect(backend.refresh).not.toHaveBeenCalled();
  expect(session.current.code).toBeNull();
  expect(vi.getTimerCount()).toBe(0);
});

it.each([
  ['Success', { step: 'success', code: 'code-1-0', error: null }],
  ['Failed', { step: 'error', code: null, error: { kind: 'failed' } }],
  ['Timeout', { step: 'error', code: null, error: { kind: 'timeout' } }],
])('a final status "%s" stops both timers', async (final, expected) => {
  // Two waiting answers and one failed request before the final one.
  const backend = fakeBackend(async (_id, call) => {
    if (call === 2) throw new Error('API error: 502');
    return { status: call < 4 ? 'Pending' : final };
  });
  const { session } = startSession('WhatsApp', backend);
  session.begin();
  await vi.advanceTimersByTimeAsync(12_000);
  expect(session.current).toEqual(expected);
  await vi.advanceTimersByTimeAsync(60_000);
  expect(backend.status).toHaveBeenCalledTimes(4);
  expect(backend.refresh).not.toHaveBeenCalled();
});

it('retry after a timeout opens a new session with a new code', async () => {
  const backend = fakeBackend(async (sessionId) => ({ status: sessionId === 's/1' ? 'Timeout' : 'Waiting' }));
  const { session } = startSession('WhatsApp', backend);
  session.begin();
  await vi.advanceTimersByTimeAsync(3_000);
  expect(session.current.error).toEqual({ kind: 'timeout' });
  session.begin();
  await vi.advanceTimersByTimeAsync(3_000);
  expect(session.current).toEqual({ step: 'qr', code: 'code-2-0', error: null });
  expect(backend.status).toHaveBeenLastCalledWith('s/2');
  session.close();
});

it('a failed refresh keeps the code on screen and polling goes on', async () => {
  const backend = fakeBackend();
  backend.refresh.mockRejectedValueOnce(new Error('Failed to fetch'));
  const { session } = startSession('WhatsApp', backend);
  session.begin();
  await vi.advanceTimersByTimeAsync(25_000);
  expect(session.current.code).toBe('code-1-0');
  await vi.advanceTimersByTimeAsync(25_000);
  expect(session.current.code).toBe('s/1-refresh-1');
  expect(backend.status).toHaveBeenCalledTimes(16);
  session.close();
});

it('a refused start shows its message', async () => {
  const backend = fakeBackend();
  backend.start.mockRejectedValueOnce(new Error('Bridge offline'));
  const { session } = startSession('WhatsApp', backend);
  session.begin();
  await vi.advanceTimersByTimeAsync(0);
  expect(session.current).toEqual({ step: 'error', code: null, error: { kind: 'message', text: 'Bridge offline' } });
});

it.each(['Telegram', 'Email', 'Teams', 'whatsapp'])('%s is refused without a request, also on retry', async (platform) => {
  const backend = fakeBackend();
  const { session } = startSession(platform, backend);
  session.begin();
  session.begin();
  await vi.advanceTimersByTimeAsync(30_000);
  expect(session.current).toEqual({ step: 'error', code: null, error: { kind: 'notSupported' } });
  expect(backend.start).not.toHaveBeenCalled();
});

it('passes no user id when the store has none', async () => {
  const backend = fakeBackend();
  const { session } = startSession('Signal', backend, null);
  session.begin();
  expect(backend.start).toHaveBeenCalledWith('Signal', null);
  session.close();
});
