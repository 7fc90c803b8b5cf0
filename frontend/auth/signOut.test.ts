import { useAppStore } from '../store';

const steps: string[] = [];
let finishMatrixLogout: () => void = () => undefined;

vi.mock('../matrix', () => ({
  logoutMatrix: vi.fn(() => {
    steps.push('matrix logout started');
    return new Promise<void>((resolve) => {
      finishMatrixLogout = () => {
        steps.push('matrix logout done');
        resolve();
      };
    });
  }),
}));
vi.mock('./identityProvider', () => ({
  signOutIdentityProvider: vi.fn(() => steps.push('identity provider')),
}));

const { signOut, MATRIX_LOGOUT_WAIT_MS } = await import('./signOut');

useAppStore.subscribe((state, before) => {
  if (before.isLoggedIn && !state.isLoggedIn) steps.push('store reset');
});

beforeEach(() => {
  useAppStore.getState().setLoggedIn('@alice:velmora.local');
  steps.length = 0;
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

it('waits for the Matrix logout before leaving for the identity provider', async () => {
  const done = signOut();
  await vi.advanceTimersByTimeAsync(100);
  expect(steps).toEqual(['matrix logout started', 'store reset']);
  finishMatrixLogout();
  await done;
  expect(steps).toEqual(['matrix logout started', 'store reset', 'matrix logout done', 'identity provider']);
});

it('leaves after a bounded wait when the homeserver does not answer', async () => {
  const done = signOut();
  await vi.advanceTimersByTimeAsync(MATRIX_LOGOUT_WAIT_MS - 1);
  expect(steps).not.toContain('identity provider');
  await vi.advanceTimersByTimeAsync(1);
  await done;
  expect(steps).toEqual(['matrix logout started', 'store reset', 'identity provider']);
});
