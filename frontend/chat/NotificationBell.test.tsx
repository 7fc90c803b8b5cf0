import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { RoomSummary } from '../matrix/types';
import { useAppStore, type Notification } from '../store';
import { markRoomNotificationsSeen, NotificationBell } from './NotificationBell';

const now = Date.now();
let n = 0;
function notification(fields: Partial<Notification>): Notification {
  n += 1;
  return { id: `n${n}`, type: 'message', roomId: '!a:x', roomName: 'Team', senderName: 'Bob', preview: 'hallo', timestamp: now, seen: false, ...fields };
}
const room = (roomId: string, ordinal: number | null): RoomSummary =>
  ({ roomId, name: roomId, classification: ordinal === null ? null : { ordinal } }) as RoomSummary;

function bell(notifications: Notification[], rooms: RoomSummary[] = []) {
  act(() => useAppStore.setState({ notifications, rooms }));
  const onNavigateToRoom = vi.fn((roomId: string) => markRoomNotificationsSeen(roomId));
  render(
    <div>
      <NotificationBell onNavigateToRoom={onNavigateToRoom} />
      <p>elders</p>
    </div>,
  );
  return { onNavigateToRoom, button: screen.getByRole('button', { name: /^Meldingen/ }) };
}

afterEach(() => act(() => useAppStore.setState({ notifications: [], rooms: [] })));

describe('notification bell', () => {
  it.each([
    [10, '9+'],
    [9, '9'],
    [0, null],
  ])('%i unseen show the badge %s', (count, badge) => {
    const { button } = bell([...Array.from({ length: count }, () => notification({})), notification({ seen: true })]);
    expect(button.querySelector('.vm-bell-badge')?.textContent ?? null).toBe(badge);
  });

  it('lists mentions before messages, each newest first, with age and preview', async () => {
    const { button } = bell([
      notification({ type: 'message', roomName: 'Team', timestamp: now - 61_000 }),
      notification({ type: 'mention', roomName: 'Directie', senderName: 'Carol', preview: '@Alice kijk', timestamp: now - 25 * 3_600_000 }),
      notification({ type: 'message', roomName: 'Oud', timestamp: now - 90 * 60_000, seen: true }),
    ]);
    await userEvent.click(button);
    const sections = screen.getAllByRole('region');
    expect(sections.map((s) => s.getAttribute('aria-label'))).toEqual(['Vermeldingen (@)', 'Nieuwe berichten']);
    expect(within(sections[0]).getByRole('button')).toHaveTextContent('Directie1 dCarol: @Alice kijk');
    expect(within(sections[1]).getAllByRole('button').map((b) => b.textContent)).toEqual(['Team1 minBob: hallo', 'Oud1 uBob: hallo']);
  });

  it('"Alles wissen" empties the list and leaves the panel open with "Geen meldingen"', async () => {
    const { button } = bell([notification({}), notification({}), notification({})]);
    await userEvent.click(button);
    await userEvent.click(screen.getByRole('button', { name: 'Alles wissen' }));
    expect(screen.getByRole('dialog', { name: 'Meldingen' })).toHaveTextContent('Geen meldingen');
    expect(screen.queryByRole('button', { name: 'Alles wissen' })).toBeNull();
  });

  it('choosing a mention marks it and the room\'s other unseen notifications seen, navigates and closes', async () => {
    const { button, onNavigateToRoom } = bell([
      notification({ type: 'mention', roomId: '!b:x', roomName: 'B' }),
      notification({ type: 'message', roomId: '!b:x' }),
      notification({ type: 'message', roomId: '!b:x' }),
      notification({ type: 'message', roomId: '!c:x' }),
    ]);
    await userEvent.click(button);
    await userEvent.click(within(screen.getAllByRole('region')[0]).getByRole('button'));
    expect(onNavigateToRoom).toHaveBeenCalledWith('!b:x');
    expect(useAppStore.getState().notifications.map((x) => [x.roomId, x.seen])).toEqual([
      ['!b:x', true],
      ['!b:x', true],
      ['!b:x', true],
      ['!c:x', false],
    ]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a press outside the panel and the bell closes it; the bell toggles it', async () => {
    const { button } = bell([]);
    await userEvent.click(button);
    expect(screen.getByRole('dialog')).toHaveTextContent('Geen meldingen');
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    fireEvent.mouseDown(screen.getByText('elders'));
    expect(screen.queryByRole('dialog')).toBeNull();
    await userEvent.click(button);
    await userEvent.click(button);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows no preview for a conversation classified at ordinal 5 or higher', async () => {
    const { button } = bell(
      [notification({ roomId: '!secret:x', roomName: 'Geheim', preview: 'inhoud' }), notification({ roomId: '!open:x', roomName: 'Open', preview: 'inhoud' })],
      [room('!secret:x', 5), room('!open:x', 4)],
    );
    await userEvent.click(button);
    expect(screen.getAllByRole('button').filter((b) => b.classList.contains('vm-bell-entry')).map((b) => b.textContent)).toEqual([
      'Geheimzojuist' + 'Bob:',
      'Openzojuist' + 'Bob: inhoud',
    ]);
  });
});
