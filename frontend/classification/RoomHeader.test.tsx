import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useAppStore } from '../store';
import { classification, room } from '../workspace/testing/rooms';
import { RoomHeader, type RoomHeaderProps } from './RoomHeader';
import { levelTextColours } from './levelColours';

const ROOM = room('!dossier:velmora.local', { name: 'Dossier Noord', memberCount: 3 });

function setWidth(width: number) {
  act(() => {
    window.innerWidth = width;
    window.dispatchEvent(new Event('resize'));
  });
}

function renderHeader(props: Partial<RoomHeaderProps> = {}) {
  const actions = {
    onNavigate: vi.fn(),
    onNavigateToRoom: vi.fn(),
    onInvite: vi.fn(),
    onRoomInfo: vi.fn(),
    onChangeClassification: vi.fn(),
    onStartCall: vi.fn(),
  };
  render(<RoomHeader room={ROOM} {...actions} {...props} />);
  return actions;
}

beforeEach(() => setWidth(1280));
afterEach(() => useAppStore.setState({ typingUsers: {}, notifications: [] }));

describe('room header', () => {
  it.each([
    [[], '3 deelnemers'],
    [['Bob'], 'Bob is aan het typen...'],
    [['Bob', 'Carol', 'Dave'], 'Bob, Carol zijn aan het typen...'],
  ])('second line with typists %j reads %s', (typists, text) => {
    useAppStore.getState().setTypingUsers(ROOM.roomId, typists);
    renderHeader();
    const title = screen.getByRole('button', { name: /^Dossier Noord/ });
    expect(title.lastElementChild).toHaveTextContent(new RegExp(`^${text.replace(/\./g, '\\.')}$`));
  });

  it('shows a classified level in its colour with the "15" and "40" alpha variants', () => {
    renderHeader({ room: { ...ROOM, classification: classification(3, { levelLabel: 'Dep. vertrouwelijk', color: '#FFCC00' }) } });
    const badge = screen.getByRole('button', { name: 'Dep. vertrouwelijk' });
    expect(badge).toHaveAttribute('title', 'Rubricering wijzigen');
    expect(badge).toHaveStyle({ background: '#FFCC0015', borderColor: '#FFCC0040' });
    // The label is the level colour, darkened (or, in the dark theme, lightened) until it reads.
    expect(badge).toHaveClass('vm-level-ink');
    expect(badge.style.getPropertyValue('--vm-level-text-light')).toBe(levelTextColours('#FFCC00').light);
    expect(badge.querySelector('.vm-class-dot')).toHaveStyle({ background: '#FFCC00' });
  });

  it('shows "Geen rubricering" with the neutral dot and theme colours when unclassified', () => {
    renderHeader();
    const badge = screen.getByRole('button', { name: 'Geen rubricering' });
    expect(badge).toHaveStyle({ color: 'var(--color-vm-text-muted)', borderColor: 'var(--color-vm-border-dark)' });
    expect(badge.querySelector('.vm-class-dot')).toHaveStyle({ background: '#8E8E93' });
  });

  it("makes the open conversation's name the heading, holding the button to its information", () => {
    renderHeader();
    const heading = screen.getByRole('heading', { level: 2, name: /^Dossier Noord/ });
    expect(within(heading).getByRole('button', { name: /^Dossier Noord/ })).toBeInTheDocument();
  });

  it('wires badge, title, archive, call and invite to their actions', async () => {
    const user = userEvent.setup();
    const actions = renderHeader({ room: { ...ROOM, classification: classification(4, { archiveRequired: true, levelLabel: 'Stg. C' }) } });
    await user.click(screen.getByRole('button', { name: 'Stg. C' }));
    await user.click(screen.getByRole('button', { name: /^Dossier Noord/ }));
    await user.click(screen.getByRole('button', { name: 'Archief' }));
    await user.click(screen.getByRole('button', { name: 'Videovergadering starten' }));
    await user.click(screen.getByRole('button', { name: 'Uitnodigen' }));
    expect(actions.onChangeClassification).toHaveBeenCalledTimes(1);
    expect(actions.onRoomInfo).toHaveBeenCalledTimes(2);
    expect(actions.onStartCall).toHaveBeenCalledTimes(1);
    expect(actions.onInvite).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Archief' })).toHaveAttribute('title', 'Archivering actief');
  });

  it.each([
    ['without archiving', false, 0],
    ['unclassified', null, 0],
    ['with archiving', true, 1],
  ])('has an archive button %s: %i', (_case, archiveRequired, count) => {
    const level = archiveRequired === null ? null : classification(3, { archiveRequired });
    renderHeader({ room: { ...ROOM, classification: level } });
    expect(screen.queryAllByTitle('Archivering actief')).toHaveLength(count);
  });

  it('hides the archive label on narrow windows and makes the leading button "back"', () => {
    setWidth(600);
    renderHeader({ room: { ...ROOM, classification: classification(3, { archiveRequired: true }) } });
    expect(screen.queryByText('Archief')).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Archivering actief' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Terug naar gesprekken' })).toBeInTheDocument();
  });

  it('offers "Deelnemen" while the conversation has a call', async () => {
    const actions = renderHeader({ room: { ...ROOM, activeCall: { livekitRoom: 'r', serverUrl: 'ws://x' } } });
    const join = screen.getByRole('button', { name: 'Deelnemen' });
    expect(join).toHaveAttribute('title', 'Vergadering deelnemen');
    expect(screen.queryByRole('button', { name: 'Videovergadering starten' })).not.toBeInTheDocument();
    await userEvent.setup().click(join);
    expect(actions.onStartCall).toHaveBeenCalled();
  });

  it.each([
    [1280, true],
    [767, false],
  ])('without a conversation at width %i is shown: %s', (width, shown) => {
    setWidth(width);
    renderHeader({ room: null });
    expect(screen.queryByRole('heading', { name: 'Velmora' }) !== null).toBe(shown);
    expect(screen.queryByRole('button', { name: 'Meldingen' }) !== null).toBe(shown);
    expect(screen.queryByRole('button', { name: 'Uitnodigen' })).not.toBeInTheDocument();
  });

  it('opens a room chosen at the bell directly and marks all of its notifications seen', async () => {
    const store = useAppStore.getState();
    const at = Date.now();
    store.addNotification({ type: 'message', roomId: '!a:velmora.local', roomName: 'A', senderName: 'Bob', preview: 'één', timestamp: at });
    store.addNotification({ type: 'mention', roomId: '!a:velmora.local', roomName: 'A', senderName: 'Bob', preview: 'twee', timestamp: at });
    store.addNotification({ type: 'message', roomId: '!b:velmora.local', roomName: 'B', senderName: 'Carol', preview: 'drie', timestamp: at });
    const user = userEvent.setup();
    const actions = renderHeader();
    await user.click(screen.getByRole('button', { name: 'Meldingen: 3' }));
    await user.click(screen.getByRole('button', { name: /Bob: twee/ }));
    expect(actions.onNavigateToRoom).toHaveBeenCalledWith('!a:velmora.local');
    expect(useAppStore.getState().notifications.map((n) => [n.roomId, n.seen])).toEqual([
      ['!b:velmora.local', false],
      ['!a:velmora.local', true],
      ['!a:velmora.local', true],
    ]);
  });
});
