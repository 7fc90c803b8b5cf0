import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { listBridgeConnections } from '../../api';
import { deleteRoom, getJoinedMembers } from '../../matrix';
import { useAppStore } from '../../store';
import { room } from '../testing/rooms';
import { useListViewport } from '../testing/viewport';
import { ConversationList } from './ConversationList';

vi.mock('../../api', () => ({ listBridgeConnections: vi.fn() }));
vi.mock('../../matrix', () => ({
  getJoinedMembers: vi.fn(),
  deleteRoom: vi.fn(),
  mediaThumbnailUrl: () => null,
  useMediaObjectUrl: () => ({ status: 'failed', objectUrl: null }),
}));

const ME = '@me:velmora.local';
const MEMBERS: Record<string, string[]> = {
  '!team:x': [ME, '@bob:velmora.local'],
  '!bob:x': [ME, '@bob:velmora.local'],
  '!bot:x': [ME, '@whatsappbot:velmora.local'],
  '!wa:x': [ME, '@whatsapp_316:velmora.local'],
};
const ROOMS = [
  room('!team:x', { name: 'Projectteam', unreadCount: 3, lastMessage: 'Zie agenda' }),
  room('!bob:x', { name: 'Bob', isDirect: true }),
  room('!bot:x', { name: 'WhatsApp bridge bot', isDirect: true, unreadCount: 50 }),
  room('!wa:x', { name: 'Jan', isDirect: true, unreadCount: 120 }),
];

const actions = () => ({ onOpenDirectChat: vi.fn(), onOpenExternalContact: vi.fn(), onOpenNewGroup: vi.fn(), onSelect: vi.fn() });

async function renderList(props = actions()) {
  render(<ConversationList {...props} />);
  // Let the connections request settle.
  await act(async () => {});
  return props;
}

useListViewport();

beforeEach(() => {
  vi.mocked(getJoinedMembers).mockImplementation((roomId) => (MEMBERS[roomId] ?? []).map((userId) => ({ userId, displayName: userId })));
  vi.mocked(listBridgeConnections).mockResolvedValue([
    { platform: 'WhatsApp', connected: true, displayName: 'Mijn WhatsApp' },
    { platform: 'signal', connected: false, displayName: '' },
  ] as never);
  useAppStore.setState({ rooms: ROOMS, userId: ME, activeRoomId: null, presence: { '@bob:velmora.local': 'unavailable' }, syncState: 'syncing', listComplete: true });
});
afterEach(() => vi.clearAllMocks());

describe('conversation list', () => {
  it('shows the sections without the bridge bot chat, with presence only on direct chats', async () => {
    await renderList();
    expect(screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent)).toEqual(['Gesprekken', 'Extern', 'Privégesprekken']);
    expect(screen.queryByText('WhatsApp bridge bot')).not.toBeInTheDocument();
    expect(screen.getByRole('img', { name: 'Afwezig' })).toBeInTheDocument();
    expect(screen.getAllByRole('img', { name: /Online|Afwezig|Offline/ })).toHaveLength(1);
  });

  it('counts unread messages per channel on the visible rooms, unaffected by search', async () => {
    const user = userEvent.setup();
    await renderList();
    const chips = () => screen.getAllByRole('button', { pressed: false }).concat(screen.getAllByRole('button', { pressed: true }));
    expect(chips().map((chip) => [chip.getAttribute('aria-label'), chip.textContent]).sort()).toEqual([
      ['Alles 99+', '99+'],
      ['Velmora 3', '3'],
      ['WhatsApp 99+', '99+'],
    ]);
    await user.type(screen.getByRole('searchbox', { name: 'Zoeken...' }), 'proj');
    expect(screen.getByRole('button', { name: 'Alles 99+' })).toHaveTextContent('99+');
    expect(screen.queryByText('Jan')).not.toBeInTheDocument();
    expect(screen.getByText('Projectteam')).toBeInTheDocument();
  });

  it.each([
    ['a search without hits', 'zzz', 'Alles', 'Geen resultaten voor "zzz"'],
    ['an empty channel', '', 'Velmora', null],
  ])('explains %s', async (_what, search, chip, text) => {
    vi.mocked(listBridgeConnections).mockResolvedValue([{ platform: 'whatsapp', connected: true, displayName: '' }] as never);
    useAppStore.setState({ rooms: search ? ROOMS : [ROOMS[3]] });
    const user = userEvent.setup();
    await renderList();
    if (search) await user.type(screen.getByRole('searchbox'), search);
    await user.click(screen.getByRole('button', { name: new RegExp(`^${chip}`) }));
    expect(screen.getByText(text ?? 'Geen gesprekken in dit kanaal')).toBeInTheDocument();
  });

  it('shows no chip row when no account is connected or the request fails', async () => {
    vi.mocked(listBridgeConnections).mockRejectedValue(new Error('Failed to fetch'));
    await renderList();
    expect(screen.queryByRole('button', { name: /^Alles/ })).not.toBeInTheDocument();
    expect(listBridgeConnections).toHaveBeenCalledTimes(1);
  });

  it('offers the creation dialogs and the sync state when there are no conversations', async () => {
    useAppStore.setState({ rooms: [ROOMS[2]], syncState: 'stopped' });
    const user = userEvent.setup();
    const props = await renderList();
    expect(screen.getByText('Geen gesprekken')).toBeInTheDocument();
    expect(screen.getByText('Sync: stopped')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: '+ Direct bericht' }));
    await user.click(screen.getByRole('button', { name: '+ Extern contact' }));
    expect(props.onOpenDirectChat).toHaveBeenCalledTimes(1);
    expect(props.onOpenExternalContact).toHaveBeenCalledTimes(1);
  });

  it('says it is loading, not that there are none, until the first sync has answered', async () => {
    useAppStore.setState({ rooms: [], syncState: 'starting' });
    await renderList();
    expect(screen.getByRole('status')).toHaveTextContent('Gesprekken worden geladen…');
    expect(screen.queryByText('Geen gesprekken')).not.toBeInTheDocument();
    act(() => useAppStore.setState({ rooms: ROOMS, syncState: 'syncing' }));
    expect(await screen.findAllByRole('heading', { level: 2 })).not.toHaveLength(0);
    expect(screen.queryByRole('status')).not.toBeInTheDocument();
  });

  it('says more conversations are coming while the sync still brings them, also when a search finds none yet', async () => {
    useAppStore.setState({ rooms: ROOMS, syncState: 'syncing', listComplete: false });
    const user = userEvent.setup();
    await renderList();
    expect(screen.getByRole('status')).toHaveTextContent('Gesprekken worden geladen…');
    await user.type(screen.getByRole('searchbox'), 'Later');
    expect(screen.getByText('Geen resultaten voor "Later"')).toBeInTheDocument();
    expect(screen.getByRole('status')).toHaveTextContent('Gesprekken worden geladen…');
    act(() => useAppStore.setState({ listComplete: true }));
    expect(screen.queryByRole('status')).not.toBeInTheDocument();
  });

  it('selects through the gate and closes the sidebar on a narrow window', async () => {
    window.innerWidth = 500;
    useAppStore.setState({ sidebarOpen: true });
    const user = userEvent.setup();
    const props = await renderList();
    await user.click(screen.getByRole('button', { name: /Projectteam/ }));
    expect(props.onSelect).toHaveBeenCalledWith('!team:x');
    expect(useAppStore.getState().sidebarOpen).toBe(false);
    window.innerWidth = 1024;
  });

  it.each([
    ['the open conversation', '!team:x', null],
    ['another conversation', '!bob:x', '!bob:x'],
  ])('deletes %s after confirmation; the pane closes only for the open one', async (_what, active, after) => {
    useAppStore.setState({ activeRoomId: active });
    vi.mocked(deleteRoom).mockResolvedValue();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    const user = userEvent.setup();
    await renderList();
    const row = screen.getByRole('button', { name: /Projectteam/ }).parentElement!;
    await user.click(within(row).getByRole('button', { name: 'Meer' }));
    await user.click(screen.getByRole('menuitem', { name: 'Gesprek verwijderen' }));
    expect(confirm).toHaveBeenCalledWith('Weet je zeker dat je dit gesprek wilt verwijderen?');
    expect(deleteRoom).toHaveBeenCalledWith('!team:x');
    expect(useAppStore.getState().activeRoomId).toBe(after);
  });

  it('changes nothing when the confirmation is cancelled, and logs a failed deletion', async () => {
    vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(deleteRoom).mockRejectedValue(new Error('MatrixError: [403]'));
    useAppStore.setState({ activeRoomId: '!team:x' });
    const user = userEvent.setup();
    await renderList();
    const more = within(screen.getByRole('button', { name: /Projectteam/ }).parentElement!).getByRole('button', { name: 'Meer' });
    await user.click(more);
    await user.click(screen.getByRole('menuitem'));
    expect(deleteRoom).not.toHaveBeenCalled();
    await user.click(more);
    await user.click(screen.getByRole('menuitem'));
    expect(logged).toHaveBeenCalledWith('[Velmora] Failed to delete room:', expect.any(Error));
    expect(useAppStore.getState().activeRoomId).toBe('!team:x');
  });
});
