import React from 'react';
import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { getBridgePairingStatus, listBridgeConnections, listBridges, startBridgePairing } from '../api';
import { createRoom, invalidateBridgeRoomCache } from '../matrix';
import { ConnectedAccounts } from './ConnectedAccounts';
import { ExternalContactDialog } from './ExternalContactDialog';

vi.mock('../api', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../api')>()),
  listBridgeConnections: vi.fn(),
  listBridges: vi.fn(),
  startBridgePairing: vi.fn(),
  getBridgePairingStatus: vi.fn(),
  refreshBridgePairing: vi.fn(),
  createBridgeRoom: vi.fn(async () => ({})),
}));
vi.mock('../matrix', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../matrix')>()),
  createRoom: vi.fn(async () => '!ext:velmora.local'),
  invalidateBridgeRoomCache: vi.fn(),
}));

afterEach(() => vi.clearAllMocks());

const settle = () => act(async () => {});

describe('connected accounts', () => {
  it('lists the rows, refuses Telegram without a request, and reloads after the dialog closes', async () => {
    vi.mocked(listBridgeConnections)
      .mockResolvedValueOnce([
        { platform: 'WhatsApp', connected: true, displayName: 'Alice', phone: '+31611111111' },
        { platform: 'Telegram', connected: false, displayName: '', phone: '' },
      ])
      .mockRejectedValueOnce(new Error('Failed to fetch'));
    const user = userEvent.setup();
    render(<ConnectedAccounts />);
    await settle();
    expect(screen.getByText('Alice — +31611111111')).toBeInTheDocument();
    expect(screen.getByText('Niet gekoppeld')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Koppelen' }));
    const dialog = screen.getByRole('dialog', { name: 'Telegram koppelen' });
    await user.click(within(dialog).getByRole('button', { name: 'Koppelen' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Telegram bridge is nog niet beschikbaar.');
    await user.click(screen.getByRole('button', { name: 'Opnieuw proberen' }));
    expect(startBridgePairing).not.toHaveBeenCalled();

    await user.click(screen.getByRole('button', { name: 'Annuleren' }));
    await settle();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(listBridgeConnections).toHaveBeenCalledTimes(2);
    // The failed reload keeps what was shown.
    expect(screen.getByText('Alice — +31611111111')).toBeInTheDocument();
  });

  it('pairs WhatsApp: the code, the waiting line, then success', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    vi.mocked(listBridgeConnections).mockResolvedValue([{ platform: 'WhatsApp', connected: false, displayName: '', phone: '' }]);
    vi.mocked(startBridgePairing).mockResolvedValue({ sessionId: 's1', qrData: 'wa-link-1' });
    vi.mocked(getBridgePairingStatus).mockResolvedValue({ status: 'Success' });
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    render(<ConnectedAccounts />);
    await settle();
    await user.click(screen.getByRole('button', { name: 'Koppelen' }));
    await user.click(screen.getAllByRole('button', { name: 'Koppelen' }).at(-1)!);
    await settle();
    expect(screen.getByRole('img', { name: 'WhatsApp koppelen' })).toHaveAttribute('data-code', 'wa-link-1');
    expect(screen.getByText('Wachten op koppeling…')).toBeInTheDocument();
    // Each step replaced the button that had focus; the keyboard stays in the card and Escape closes it.
    const dialog = screen.getByRole('dialog', { name: 'WhatsApp koppelen' });
    expect(dialog).toContainElement(document.activeElement as HTMLElement);
    await act(() => vi.advanceTimersByTimeAsync(3_000));
    expect(screen.getByText('WhatsApp Gekoppeld')).toBeInTheDocument();
    expect(startBridgePairing).toHaveBeenCalledWith('WhatsApp', null);
    expect(dialog).toContainElement(document.activeElement as HTMLElement);
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    vi.useRealTimers();
  });
});

describe('external contact dialog', () => {
  const bridges = [
    { id: 'wa', type: 'WhatsApp', name: 'WhatsApp Gemeente', status: 'Active' },
    { id: 'tg', type: 'Telegram', name: 'Telegram', status: 'Inactive' },
    { id: 'sl', type: 'Slack', name: 'Slack', status: 'Active' },
  ];

  function Harness({ onOpened }: { onOpened(roomId: string): void }) {
    const [open, setOpen] = React.useState(true);
    return (
      <>
        <button type="button" onClick={() => setOpen(true)}>
          openen
        </button>
        <ExternalContactDialog open={open} onClose={() => setOpen(false)} onOpened={onOpened} />
      </>
    );
  }

  it('offers active bridges, keeps typing when going back, and opens the created room', async () => {
    vi.mocked(listBridges).mockResolvedValue(bridges);
    const onOpened = vi.fn();
    const user = userEvent.setup();
    render(<Harness onOpened={onOpened} />);
    await settle();
    expect(screen.queryByRole('button', { name: /Telegram/ })).not.toBeInTheDocument();
    // An unknown type looks like e-mail.
    await user.click(screen.getByRole('button', { name: /Slack/ }));
    expect(screen.getByLabelText('Contact ID')).toHaveAttribute('placeholder', 'j.jansen@gemeente.nl');
    await user.click(screen.getByRole('button', { name: 'Terug' }));

    await user.click(screen.getByRole('button', { name: /WhatsApp/ }));
    await user.type(screen.getByLabelText('Contact ID'), '+31612345678');
    await user.click(screen.getByRole('button', { name: 'Terug' }));
    await user.click(screen.getByRole('button', { name: /WhatsApp/ }));
    expect(screen.getByLabelText('Contact ID')).toHaveValue('+31612345678');
    await user.click(screen.getByRole('button', { name: 'Start gesprek' }));
    await settle();
    expect(createRoom).toHaveBeenCalledWith('+31612345678', 'Bridge: WhatsApp — +31612345678');
    expect(invalidateBridgeRoomCache).toHaveBeenCalled();
    expect(onOpened).toHaveBeenCalledWith('!ext:velmora.local');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('a failed reload keeps the earlier choice and text and says so', async () => {
    vi.mocked(listBridges).mockResolvedValueOnce(bridges).mockRejectedValueOnce(new Error('Failed to fetch'));
    const user = userEvent.setup();
    render(<Harness onOpened={vi.fn()} />);
    await settle();
    await user.click(screen.getByRole('button', { name: /WhatsApp/ }));
    await user.type(screen.getByLabelText('Contact ID'), '+316');
    await user.click(screen.getByRole('button', { name: 'Annuleren' }));
    await user.click(screen.getByRole('button', { name: 'openen' }));
    await settle();
    expect(screen.getByLabelText('Contact ID')).toHaveValue('+316');
    expect(screen.getByRole('alert')).toHaveTextContent('Bridges laden mislukt');
  });
});
