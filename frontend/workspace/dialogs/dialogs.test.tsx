import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { createRoom, inviteUser, openDirectRoom, searchUsers } from '../../matrix';
import { useFakeTimersWithTestingLibrary } from '../testing/fakeTimers';
import { DirectChatDialog } from './DirectChatDialog';
import { InviteDialog } from './InviteDialog';
import { NewGroupDialog } from './NewGroupDialog';

vi.mock('../../matrix', () => ({
  createRoom: vi.fn(),
  openDirectRoom: vi.fn(),
  inviteUser: vi.fn(),
  searchUsers: vi.fn(),
  getCurrentUserId: () => '@me:velmora.local',
  getServerName: () => 'velmora.local',
}));

/** A dialog with its open flag, as the workspace keeps it: closing does not unmount it. */
function Harness({ Dialog, onOpened = vi.fn() }: { Dialog: typeof NewGroupDialog; onOpened?: (roomId: string) => void }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button onClick={() => setOpen(true)}>heropenen</button>
      <Dialog open={open} onClose={() => setOpen(false)} onOpened={onOpened} />
    </>
  );
}

beforeEach(() => {
  vi.mocked(searchUsers).mockResolvedValue([]);
});
afterEach(() => vi.clearAllMocks());

describe('new group dialog', () => {
  it('creates the room with the trimmed name and topic, opens it and starts empty next time', async () => {
    vi.mocked(createRoom).mockResolvedValue('!new:velmora.local');
    const onOpened = vi.fn();
    const user = userEvent.setup();
    render(<Harness Dialog={NewGroupDialog} onOpened={onOpened} />);

    const create = screen.getByRole('button', { name: 'Aanmaken' });
    expect(create).toBeDisabled();
    expect(screen.getByLabelText('Naam')).toHaveFocus();
    await user.type(screen.getByLabelText('Naam'), '  Projectteam  ');
    await user.type(screen.getByLabelText('Onderwerp'), '   ');
    await user.click(create);

    expect(createRoom).toHaveBeenCalledWith('Projectteam', undefined);
    expect(onOpened).toHaveBeenCalledWith('!new:velmora.local');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await user.click(screen.getByText('heropenen'));
    expect(screen.getByLabelText('Naam')).toHaveValue('');
  });

  it('shows a failure in the dialog and keeps the typed values and the error after closing with Escape', async () => {
    vi.mocked(createRoom).mockRejectedValue(new Error('MatrixError: [429] Too many requests'));
    const user = userEvent.setup();
    render(<Harness Dialog={NewGroupDialog} />);
    await user.type(screen.getByLabelText('Naam'), 'Alpha');
    await user.type(screen.getByLabelText('Onderwerp'), 'Plannen{Enter}');

    expect(await screen.findByRole('alert')).toHaveTextContent('Te veel verzoeken in korte tijd. Wacht even en probeer het opnieuw.');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await user.click(screen.getByText('heropenen'));
    expect(screen.getByLabelText('Naam')).toHaveValue('Alpha');
    expect(screen.getByLabelText('Onderwerp')).toHaveValue('Plannen');
    expect(screen.getByRole('alert')).toBeInTheDocument();
  });

  it('keeps the keyboard inside the card', async () => {
    const user = userEvent.setup();
    render(<Harness Dialog={NewGroupDialog} />);
    await user.type(screen.getByLabelText('Naam'), 'x');
    await user.tab();
    await user.tab();
    expect(screen.getByRole('button', { name: 'Annuleren' })).toHaveFocus();
    await user.tab();
    await user.tab();
    expect(screen.getByLabelText('Naam')).toHaveFocus();
  });
});

describe('direct chat dialog with the user search field', () => {
  useFakeTimersWithTestingLibrary();

  const setup = () => {
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    const onOpened = vi.fn();
    render(<Harness Dialog={DirectChatDialog} onOpened={onOpened} />);
    return { user, onOpened, field: screen.getByRole('combobox', { name: 'Gebruikersnaam' }) };
  };

  it('searches from two characters, and Enter takes the first hit, then submits its id', async () => {
    vi.mocked(searchUsers).mockResolvedValue([
      { userId: '@alice:velmora.local', displayName: 'Alice de Vries', avatarUrl: null },
      { userId: '@albert:velmora.local', displayName: null, avatarUrl: null },
    ]);
    vi.mocked(openDirectRoom).mockResolvedValue('!dm:velmora.local');
    const { user, field, onOpened } = setup();

    await user.type(field, 'a');
    expect(screen.queryByText('Zoeken...')).not.toBeInTheDocument();
    await user.type(field, 'l');
    expect(screen.getByText('Zoeken...')).toBeInTheDocument();
    expect(searchUsers).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(300));
    expect(searchUsers).toHaveBeenCalledWith('al', 10);
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['AAlice de Vries@alice:velmora.local', 'Aalbert@albert:velmora.local']);

    await user.keyboard('{Enter}');
    expect(field).toHaveValue('@alice:velmora.local');
    expect(screen.queryByRole('listbox')).not.toBeInTheDocument();
    expect(openDirectRoom).not.toHaveBeenCalled();

    await user.keyboard('{Enter}');
    expect(openDirectRoom).toHaveBeenCalledWith('@alice:velmora.local');
    expect(onOpened).toHaveBeenCalledWith('!dm:velmora.local');
    expect(searchUsers).toHaveBeenCalledTimes(1);
  });

  it('moves the highlight with wrap-around and lets Escape close only the dropdown', async () => {
    vi.mocked(searchUsers).mockResolvedValue([
      { userId: '@a1:velmora.local', displayName: 'Een', avatarUrl: null },
      { userId: '@a2:velmora.local', displayName: 'Twee', avatarUrl: null },
    ]);
    const { user, field } = setup();
    await user.type(field, 'tw');
    await act(() => vi.advanceTimersByTimeAsync(300));
    await user.keyboard('{ArrowUp}');
    expect(screen.getByRole('option', { selected: true })).toHaveTextContent('Twee');
    await user.keyboard('{ArrowDown}');
    expect(screen.getByRole('option', { selected: true })).toHaveTextContent('Een');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('listbox')).not.toBeInTheDocument();
    expect(screen.getByRole('dialog')).toBeInTheDocument();
  });

  it.each([
    ['a bare name', 'alice', '@alice:velmora.local'],
    ['a name with a colon but no "@"', 'alice:other', '@alice:other:velmora.local'],
    ['a full id, without searching', '@bob:elders.nl', '@bob:elders.nl'],
  ])('submits %s as %s', async (_what, typed, id) => {
    vi.mocked(openDirectRoom).mockResolvedValue('!dm:velmora.local');
    const { user, field } = setup();
    await user.type(field, typed);
    if (typed.startsWith('@')) expect(screen.queryByText('Zoeken...')).not.toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Start gesprek' }));
    expect(openDirectRoom).toHaveBeenCalledWith(id);
  });

  it('says "Zoeken mislukt" when the directory fails', async () => {
    vi.mocked(searchUsers).mockRejectedValue(new Error('Failed to fetch'));
    const { user, field } = setup();
    await user.type(field, 'bo');
    await act(() => vi.advanceTimersByTimeAsync(300));
    expect(screen.getByText('Zoeken mislukt')).toBeInTheDocument();
    expect(screen.queryByRole('option')).not.toBeInTheDocument();
  });
});

describe('invite dialog', () => {
  useFakeTimersWithTestingLibrary();

  function InviteHarness() {
    const [open, setOpen] = useState(true);
    return <InviteDialog open={open} roomId="!r:velmora.local" roomName="Projectteam" onClose={() => setOpen(false)} />;
  }

  it('names the room, shows the success box and closes 1500 ms later', async () => {
    vi.mocked(inviteUser).mockResolvedValue();
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    render(<InviteHarness />);
    expect(screen.getByText('Nodig iemand uit voor Projectteam')).toBeInTheDocument();
    await user.type(screen.getByRole('combobox'), 'carol{Enter}');
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(inviteUser).toHaveBeenCalledWith('!r:velmora.local', '@carol:velmora.local');
    expect(screen.getByRole('status')).toHaveTextContent('Uitnodiging verstuurd!');
    expect(screen.getByRole('combobox')).toHaveValue('');
    await act(() => vi.advanceTimersByTimeAsync(1499));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it.each([
    ['MatrixError: [403] You are not allowed to invite (http://x)', 'Je hebt geen toegang voor deze actie. Neem contact op met je beheerder als dit een fout is.'],
    ['Not connected', 'Not connected'],
  ])('shows %j as %j and stays open', async (message, text) => {
    vi.mocked(inviteUser).mockRejectedValue(new Error(message));
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    render(<InviteHarness />);
    await user.type(screen.getByRole('combobox'), 'carol{Enter}');
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByRole('alert')).toHaveTextContent(text);
    expect(screen.getByRole('combobox')).toHaveValue('carol');
  });
});
