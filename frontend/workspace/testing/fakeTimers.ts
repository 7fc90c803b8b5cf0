// Testing Library's async wrapper waits on a setTimeout(0) and only advances fake clocks it recognises as
// Jest's. Under Vitest's fake timers that wait never ends; exposing Vitest's clock under the name it looks
// for lets component tests use fake timers together with user-event.
export function useFakeTimersWithTestingLibrary() {
  beforeEach(() => {
    vi.useFakeTimers();
    (globalThis as { jest?: unknown }).jest = { advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms) };
  });
  afterEach(() => {
    delete (globalThis as { jest?: unknown }).jest;
    vi.useRealTimers();
  });
}
