import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { vi } from 'vitest';
import { joinedRoom, member } from '../matrix/testing/fakeHomeserver';
import { ALICE, BOB, CAROL, signedIn, type TestSession } from '../matrix/testing/session';
import { useAppStore } from '../store';
import { CallInvitePanel } from './CallInvitePanel';
import { CallView } from './CallView';
import { IncomingCallPrompt } from './IncomingCallPrompt';
import { MeetingBanner } from './MeetingBanner';
import { MeetingScheduleDialog } from './MeetingScheduleDialog';
import type { MeetingInfo } from './types';

const at = (hours: number, minutes = 0) => new Date(2026, 11, 15, hours, minutes, 0, 0);
const MEETING: MeetingInfo = {
  meetingId: 'm1',
  title: 'Overleg',
  startTime: at(10).toISOString(),
  endTime: at(11).toISOString(),
  organizer: ALICE,
  organizerName: 'Alice',
  status: 'scheduled',
};

describe('meeting banner', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'] }));
  afterEach(() => vi.useRealTimers());

  it('joins while running, the end included, and leaves that state at the first 30 s tick past the end', () => {
    vi.setSystemTime(at(11));
    const onJoin = vi.fn();
    render(<MeetingBanner meeting={MEETING} roomName="Team" onSchedule={vi.fn()} onJoin={onJoin} />);
    screen.getByRole('button', { name: 'Nu deelnemen' }).click();
    expect(onJoin).toHaveBeenCalledTimes(1);

    // The banner keeps its own clock: nothing changes until its next tick.
    act(() => vi.advanceTimersByTime(29_999));
    expect(screen.getByRole('button', { name: 'Nu deelnemen' })).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole('button', { name: 'Nu deelnemen' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Toevoegen aan agenda (.ics)' })).toBeInTheDocument();
  });

  it('shows the amber time today, or nothing at all without a meeting and without a schedule action', () => {
    vi.setSystemTime(at(8));
    const { rerender, container } = render(<MeetingBanner meeting={MEETING} roomName="Team" onSchedule={vi.fn()} onJoin={vi.fn()} />);
    expect(screen.getByTitle('Overleg')).toHaveTextContent(/^Vandaag om 10:00/);
    rerender(<MeetingBanner meeting={null} roomName="Team" onSchedule={vi.fn()} onJoin={vi.fn()} />);
    expect(screen.getByRole('button', { name: 'Vergadering plannen' })).toBeInTheDocument();
    rerender(<MeetingBanner meeting={null} roomName="Team" onJoin={vi.fn()} />);
    expect(container).toBeEmptyDOMElement();
  });
});

describe('meeting schedule dialog', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['Date'] }));
  afterEach(() => vi.useRealTimers());

  it.each([
    [at(22, 30), 'Eindtijd moet na de starttijd liggen'],
    [at(23, 30), 'Starttijd mag niet in het verleden liggen'],
  ])('submitted unchanged at %s it shows the Dutch check and writes nothing', async (now, text) => {
    vi.setSystemTime(now);
    const onClose = vi.fn();
    const user = userEvent.setup();
    render(<MeetingScheduleDialog open roomId="!r:velmora.local" roomName="Team" onClose={onClose} />);
    expect(screen.getByRole('button', { name: 'Vergadering aanmaken' })).toBeDisabled();
    await user.type(screen.getByLabelText('Onderwerp'), 'Laat overleg');
    await user.click(screen.getByRole('button', { name: 'Vergadering aanmaken' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('starts from fresh defaults at each opening and shows "Not connected" without a client', async () => {
    vi.setSystemTime(at(9, 10));
    const user = userEvent.setup();
    const { rerender } = render(<MeetingScheduleDialog open roomId="!r:velmora.local" roomName="Team" onClose={vi.fn()} />);
    expect(screen.getByLabelText('Starttijd')).toHaveValue('10:00');
    expect(screen.getByLabelText('Eindtijd')).toHaveValue('11:00');
    await user.type(screen.getByLabelText('Onderwerp'), 'Overleg');
    await user.click(screen.getByRole('button', { name: 'Vergadering aanmaken' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Not connected');

    rerender(<MeetingScheduleDialog open={false} roomId="!r:velmora.local" roomName="Team" onClose={vi.fn()} />);
    vi.setSystemTime(at(13, 5));
    rerender(<MeetingScheduleDialog open roomId="!r:velmora.local" roomName="Team" onClose={vi.fn()} />);
    expect(screen.getByLabelText('Onderwerp')).toHaveValue('');
    expect(screen.getByLabelText('Starttijd')).toHaveValue('14:00');
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('meeting organizer', () => {
  let session: TestSession | undefined;
  afterEach(() => session?.end());
  const ROOM = '!r:velmora.local';

  it.each([
    ['the member\'s display name, even when another member has the same one', [member(ALICE, 'join', 'Alice'), member(BOB, 'join', 'Alice')], 'Alice'],
    ['the localpart without a display name', [member(ALICE, 'join'), member(BOB, 'join', 'Bob')], 'alice'],
  ])('is %s', async (_case, state, expected) => {
    session = await signedIn({ rooms: { join: { [ROOM]: joinedRoom({ state }) } } });
    session.server.on('PUT', /\/state\/eu\.velmora\.meeting\//, { event_id: '$m' });
    const onClose = vi.fn();
    const user = userEvent.setup();
    render(<MeetingScheduleDialog open roomId={ROOM} roomName="Team" onClose={onClose} />);
    const tomorrow = new Date(Date.now() + 86_400_000);
    const date = `${tomorrow.getFullYear()}-${String(tomorrow.getMonth() + 1).padStart(2, '0')}-${String(tomorrow.getDate()).padStart(2, '0')}`;
    await user.type(screen.getByLabelText('Onderwerp'), 'Overleg');
    for (const [label, value] of [['Datum', date], ['Starttijd', '09:00'], ['Eindtijd', '10:00']]) {
      await user.clear(screen.getByLabelText(label));
      await user.type(screen.getByLabelText(label), value);
    }
    await user.click(screen.getByRole('button', { name: 'Vergadering aanmaken' }));
    await vi.waitFor(() => expect(onClose).toHaveBeenCalled());
    const [written] = session.server.requestsTo('PUT', /\/state\/eu\.velmora\.meeting\//);
    expect(written.body).toMatchObject({ organizer: ALICE, organizer_name: expected });
  });
});

describe('incoming call prompt', () => {
  afterEach(() => useAppStore.getState().setIncomingCall(null));

  it.each([
    ['Negeren', false],
    ['Deelnemen', true],
  ])('%s clears the announcement; only accepting opens the room', async (button, accepts) => {
    vi.stubGlobal('RTCPeerConnection', class {});
    useAppStore.getState().setIncomingCall({ roomId: '!b:velmora.local', roomName: 'Project B' });
    const onAccept = vi.fn();
    render(<IncomingCallPrompt onAccept={onAccept} />);
    expect(screen.getByRole('alertdialog')).toHaveTextContent('Videovergadering actief');
    expect(screen.getByRole('alertdialog')).toHaveTextContent('Project B');
    await userEvent.click(screen.getByRole('button', { name: button }));
    expect(useAppStore.getState().incomingCall).toBeNull();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(onAccept.mock.calls).toEqual(accepts ? [['!b:velmora.local']] : []);
    vi.unstubAllGlobals();
  });

  it('names the room as the conversation list has it once the list knows it', () => {
    // Rung from the first sync, before the client had the room's name: only the fallback came with it.
    useAppStore.getState().setIncomingCall({ roomId: '!b:velmora.local', roomName: 'Gesprek' });
    const { unmount } = render(<IncomingCallPrompt onAccept={vi.fn()} />);
    expect(screen.getByRole('alertdialog')).toHaveTextContent('Gesprek');
    const listed = { roomId: '!b:velmora.local', name: 'Beleidsoverleg', isDirect: false, classification: null, unreadCount: 0, memberCount: 3, isArchived: false, activeCall: { livekitRoom: 'lk', serverUrl: 'ws://x' }, nextMeeting: null };
    act(() => useAppStore.setState({ rooms: [listed] }));
    expect(screen.getByRole('alertdialog')).toHaveTextContent('Beleidsoverleg');
    expect(screen.getByRole('alertdialog')).not.toHaveTextContent('Gesprek');
    unmount();
    useAppStore.setState({ rooms: [] });
  });

  it('takes the focus, except from a modal dialog the user is typing in', () => {
    const { unmount } = render(
      <div role="dialog" aria-modal="true">
        <input aria-label="Onderwerp" />
      </div>,
    );
    screen.getByLabelText('Onderwerp').focus();
    const prompt = render(<IncomingCallPrompt onAccept={vi.fn()} />);
    act(() => useAppStore.getState().setIncomingCall({ roomId: '!b:velmora.local', roomName: 'Project B' }));
    expect(document.activeElement).toBe(screen.getByLabelText('Onderwerp'));
    act(() => useAppStore.getState().setIncomingCall(null));
    unmount();
    act(() => useAppStore.getState().setIncomingCall({ roomId: '!b:velmora.local', roomName: 'Project B' }));
    expect(document.activeElement).toBe(screen.getByRole('alertdialog'));
    prompt.unmount();
  });

  it('says plainly, without a join button, when the engine cannot carry a call', async () => {
    expect(globalThis.RTCPeerConnection).toBeUndefined(); // as in a web view built without WebRTC
    useAppStore.getState().setIncomingCall({ roomId: '!b:velmora.local', roomName: 'Project B' });
    render(<IncomingCallPrompt onAccept={vi.fn()} />);
    const prompt = screen.getByRole('alertdialog');
    expect(prompt).toHaveTextContent('Project B');
    expect(prompt).toHaveTextContent('de webweergave van dit systeem ondersteunt geen WebRTC');
    expect(screen.queryByRole('button', { name: 'Deelnemen' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Negeren' }));
    expect(useAppStore.getState().incomingCall).toBeNull();
  });
});

describe('call view', () => {
  it('shows the workspace error over its own and closes through disconnect', async () => {
    const onDisconnect = vi.fn();
    render(<CallView serverUrl="wss://m" roomId="!r:velmora.local" loading={false} error="Geen geldig token — log opnieuw in" onRequestToken={vi.fn()} onDisconnect={onDisconnect} />);
    expect(screen.getByRole('heading', { name: 'Videovergadering fout' })).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent('Geen geldig token — log opnieuw in');
    await userEvent.click(screen.getByRole('button', { name: 'Sluiten' }));
    expect(onDisconnect).toHaveBeenCalledTimes(1);
  });

  it('tells the desktop shell while it is open, which grants camera and microphone only then', () => {
    const postMessage = vi.fn();
    vi.stubGlobal('webkit', { messageHandlers: { callView: { postMessage } } });
    const view = render(<CallView serverUrl="wss://m" roomId="!r:velmora.local" loading={false} error="x" onRequestToken={vi.fn()} onDisconnect={vi.fn()} />);
    expect(postMessage.mock.calls).toEqual([[true]]);
    view.unmount();
    expect(postMessage.mock.calls).toEqual([[true], [false]]);
    vi.unstubAllGlobals();
  });
});

describe('call invite panel', () => {
  let session: TestSession;
  const ROOM = '!team:velmora.local';
  beforeAll(async () => {
    session = await signedIn(
      {
        rooms: {
          join: {
            [ROOM]: joinedRoom({ state: [member(ALICE, 'join', 'Alice'), member(BOB, 'join', 'bob de bouwer'), member(CAROL, 'join')] }),
            '!alone:velmora.local': joinedRoom({ state: [member(ALICE, 'join', 'Alice')] }),
          },
        },
      },
      { beforeSync: (server) => server.on('PUT', /\/send\/m\.room\.message\//, { event_id: '$m' }) },
    );
  });
  afterAll(() => session.end());

  it('lists the other members and posts one plain invitation per press, marking the row', async () => {
    const user = userEvent.setup();
    render(<CallInvitePanel roomId={ROOM} onClose={vi.fn()} />);
    const rows = screen.getAllByRole('listitem');
    expect(rows.map((row) => row.textContent)).toEqual(['Bbob de bouwerUitnodigen', 'CcarolUitnodigen']);
    await user.click(screen.getAllByRole('button', { name: 'Uitnodigen' })[0]);
    expect(await screen.findByText('✓')).toBeInTheDocument();
    const sent = session.server.requestsTo('PUT', /\/send\/m\.room\.message\//);
    expect(sent.map((request) => request.body)).toEqual([
      { msgtype: 'm.text', body: "alice nodigt u uit voor de actieve videovergadering. Klik op 'Deelnemen' in de header." },
    ]);
  });

  it('says so when nobody else is in the room', () => {
    render(<CallInvitePanel roomId="!alone:velmora.local" onClose={vi.fn()} />);
    expect(screen.getByText('Geen andere leden in deze room')).toBeInTheDocument();
  });
});
