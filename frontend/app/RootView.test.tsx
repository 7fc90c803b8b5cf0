import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useAppStore } from '../store';
import { RootView } from './RootView';
import type { SignInSteps } from './signIn';

vi.mock('../workspace', () => ({ Workspace: () => <p>workspace</p> }));

function steps(init: () => Promise<boolean>): SignInSteps {
  return {
    initIdentityProvider: init,
    identity: () => ({ username: 'alice', token: 'kc' }),
    setApiToken: () => undefined,
    keepApiTokenCurrent: () => undefined,
    requestMatrixToken: () => Promise.reject(new Error('down')),
    createChatSession: () => undefined,
    setLoggedIn: (userId) => useAppStore.getState().setLoggedIn(userId),
    loadCatalog: () => Promise.resolve(),
    reportLogin: () => Promise.resolve(),
    startSync: () => Promise.resolve(),
    serverName: 'velmora.local',
    translate: (key) => key,
  };
}

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  useAppStore.getState().setLoggedOut();
  vi.restoreAllMocks();
});

it('shows the loading screen until signed in, then the workspace, and nothing once signed out', async () => {
  let finish: (signedIn: boolean) => void = () => undefined;
  const pending = new Promise<boolean>((resolve) => (finish = resolve));
  const s = steps(() => pending);
  render(<RootView steps={s} />);
  expect(screen.getByRole('status')).toHaveTextContent('Velmora');
  await act(async () => finish(true));
  expect(await screen.findByText('workspace')).toBeInTheDocument();
  expect(useAppStore.getState().userId).toBe('@alice:velmora.local');
  act(() => useAppStore.getState().setLoggedOut());
  expect(screen.queryByText('workspace')).toBeNull();
  expect(screen.queryByRole('status')).toBeNull();
});

it('shows the error screen whose retry reloads the document', async () => {
  const reload = vi.fn();
  vi.stubGlobal('location', { ...window.location, reload });
  render(<RootView steps={steps(() => Promise.resolve(false))} />);
  expect(await screen.findByRole('heading', { name: 'Authenticatie mislukt' })).toBeInTheDocument();
  expect(screen.getByText('auth.keycloakFailed')).toBeInTheDocument();
  await userEvent.click(screen.getByRole('button', { name: 'Opnieuw proberen' }));
  expect(reload).toHaveBeenCalledTimes(1);
  vi.unstubAllGlobals();
});
