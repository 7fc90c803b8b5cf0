import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { signOut } from '../auth';
import { createRoom, unlockAudio } from '../matrix';
import { useAppStore } from '../store';
import { classification, room } from './testing/rooms';
import { useListViewport } from './testing/viewport';
import { Workspace } from './Workspace';

vi.mock('../auth', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../auth')>()),
  signOut: vi.fn(() => Promise.resolve()),
}));
vi.mock('../api', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../api')>()),
  listBridgeConnections: vi.fn(() => Promise.resolve([])),
}));
vi.mock('../chat', () => ({
  Timeline: () => <div>tijdlijn</div>,
  Composer: ({ roomId }: { roomId: string }) => <div>invoer {roomId}</div>,
  useTimelineMessages: () => [],
  NotificationBell: () => null,
  markRoomNotificationsSeen: vi.fn(),
}));
// No Matrix client exists here, so the real read-only operations answer empty; the rest is stubbed.
vi.mock('../matrix', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../matrix')>()),
  useSyncListener: vi.fn(),
  unlockAudio: vi.fn(),
  createRoom: vi.fn(),
  sendReadMarker: vi.fn(() => Promise.resolve()),
}));

const ROOMS = [
  room('!open:x', { name: 'Open overleg' }),
  room('!secret:x', { name: 'Crisisteam', classification: classification(3, { levelLabel: 'Stg. Geheim' }) }),
];

function setWidth(width: number) {
  window.innerWidth = width;
  window.dispatchEvent(new Event('resize'));
}

useListViewport();

beforeEach(() => {
  setWidth(1280);
  useAppStore.setState({ isLoggedIn: true, userId: '@alice:velmora.local', rooms: ROOMS, activeRoomId: null, sidebarOpen: true, theme: 'light', syncState: 'stopped' });
});
afterEach(() => vi.clearAllMocks());

async function renderWorkspace() {
  const user = userEvent.setup();
  render(<Workspace />);
  await act(async () => {});
  return user;
}

const listItem = (name: RegExp) => screen.getAllByRole('button', { name }).find((b) => b.classList.contains('vm-item-main'))!;

// The whole workspace with every feature's views draws slowly in jsdom, the more so on a loaded machine.
describe('workspace', { timeout: 20_000 }, () => {
  it('asks before opening a highly classified room on every selection until accepted, then never again', async () => {
    const user = await renderWorkspace();
    await user.click(listItem(/Open overleg/));
    expect(useAppStore.getState().activeRoomId).toBe('!open:x');

    await user.click(listItem(/Crisisteam/));
    expect(screen.getByRole('alertdialog')).toHaveTextContent('U opent Crisisteam, gerubriceerd als Stg. Geheim.');
    await user.click(screen.getByRole('button', { name: 'Terug' }));
    expect(useAppStore.getState().activeRoomId).toBe('!open:x');

    await user.click(listItem(/Crisisteam/));
    await user.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Openen' }));
    expect(useAppStore.getState().activeRoomId).toBe('!secret:x');

    await user.click(listItem(/Open overleg/));
    await user.click(listItem(/Crisisteam/));
    expect(screen.queryByRole('alertdialog')).not.toBeInTheDocument();
    expect(useAppStore.getState().activeRoomId).toBe('!secret:x');
  });

  it('opens a room made by a creation dialog without the gate', async () => {
    vi.mocked(createRoom).mockResolvedValue('!secret:x');
    const user = await renderWorkspace();
    await user.click(screen.getByRole('button', { name: 'Nieuw groepsgesprek' }));
    await user.type(screen.getByLabelText('Naam'), 'Crisisteam{Enter}');
    expect(screen.queryByRole('alertdialog')).not.toBeInTheDocument();
    expect(useAppStore.getState().activeRoomId).toBe('!secret:x');
    expect(screen.getByText('invoer !secret:x')).toBeInTheDocument();
  });

  it.each([
    ['no conversations, even with an open id', [], '!gone:x', 'Over Velmora'],
    ['no open conversation', ROOMS, null, 'Selecteer een gesprek'],
  ])('shows the right pane with %s', async (_what, rooms, active, text) => {
    useAppStore.setState({ rooms, activeRoomId: active });
    await renderWorkspace();
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.queryByText('tijdlijn')).not.toBeInTheDocument();
  });

  it('opens a conversation listed before the first sync is taken in once its room is there', async () => {
    useAppStore.setState({ syncState: 'starting' });
    const user = await renderWorkspace();
    await user.click(listItem(/Open overleg/));
    expect(screen.getByRole('main')).toHaveTextContent('Gesprekken worden geladen…');
    expect(screen.queryByText('invoer !open:x')).not.toBeInTheDocument();
    act(() => useAppStore.getState().setSyncState('syncing'));
    expect(screen.getByText('invoer !open:x')).toBeInTheDocument();
    // A new client's first sync (after a token renewal) leaves the open conversation as it is.
    act(() => useAppStore.getState().setSyncState('starting'));
    expect(screen.getByText('invoer !open:x')).toBeInTheDocument();
  });

  it('keeps the settings tab while a conversation is selected, and back clears it', async () => {
    const user = await renderWorkspace();
    await user.click(screen.getByRole('button', { name: 'alice' }));
    expect(screen.getByRole('region', { name: 'Instellingen' })).toBeInTheDocument();
    await user.click(listItem(/Open overleg/));
    expect(useAppStore.getState().activeRoomId).toBe('!open:x');
    expect(screen.getByRole('region', { name: 'Instellingen' })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Terug naar gesprekken' }));
    expect(useAppStore.getState().activeRoomId).toBeNull();
    expect(screen.getByText('Selecteer een gesprek')).toBeInTheDocument();
  });

  it('on a narrow window shows the full list, the pane after a choice, and goes back by header or tab bar', async () => {
    setWidth(600);
    const user = await renderWorkspace();
    expect(screen.queryByRole('button', { name: 'Uitloggen' })).not.toBeInTheDocument();
    await user.click(listItem(/Open overleg/));
    expect(screen.getByText('tijdlijn')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Terug naar gesprekken' }));
    expect(useAppStore.getState().activeRoomId).toBeNull();
    expect(screen.getByRole('navigation', { name: 'Chats' })).toBeInTheDocument();

    await user.click(listItem(/Open overleg/));
    await user.click(screen.getByRole('button', { name: 'Beveiliging' }));
    await user.click(screen.getByRole('button', { name: 'Chats' }));
    expect(useAppStore.getState().activeRoomId).toBeNull();
  });

  it('flips the sidebar from the header on a wide window without closing the conversation', async () => {
    useAppStore.setState({ activeRoomId: '!open:x' });
    const user = await renderWorkspace();
    await user.click(screen.getByRole('button', { name: 'Chats' }));
    expect(useAppStore.getState()).toMatchObject({ sidebarOpen: false, activeRoomId: '!open:x' });
  });

  it('toggles the theme, signs out from the sidebar and unlocks audio on the first click only', async () => {
    const user = await renderWorkspace();
    await user.click(screen.getByRole('button', { name: 'Donkere modus' }));
    expect(useAppStore.getState().theme).toBe('dark');
    expect(screen.getByRole('button', { name: 'Lichte modus' })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Uitloggen' }));
    expect(signOut).toHaveBeenCalledTimes(1);
    expect(unlockAudio).toHaveBeenCalledTimes(1);
  });
});
