import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { joinedRoom, member, stateEvent } from '../matrix/testing/fakeHomeserver';
import { ALICE, BOB, CAROL, signedIn, type TestSession } from '../matrix/testing/session';
import { useAppStore } from '../store';
import { classification, room } from '../workspace/testing/rooms';
import type { RoomSummary } from '../matrix';
import { RoomInfoPanel } from './RoomInfoPanel';
import { exportMeetingCalendar } from '../calls/calendar';
import { cancelMeeting } from '../calls/meetings';

vi.mock('../calls/calendar', () => ({ exportMeetingCalendar: vi.fn() }));
vi.mock('../calls/meetings', () => ({ cancelMeeting: vi.fn(() => Promise.resolve()) }));

const ROOM_ID = '!dossier:velmora.local';
const DAVE = '@dave:velmora.local';
const ERIN = '@erin:velmora.local';

let session: TestSession;
beforeAll(async () => {
  session = await signedIn({
    rooms: {
      join: {
        [ROOM_ID]: joinedRoom({
          state: [
            member(ALICE, 'join', 'Alice'),
            member(BOB, 'join', 'Bob'),
            member(CAROL, 'join'),
            member(DAVE, 'invite'),
            member(ERIN, 'invite', 'Erin'),
            stateEvent('m.room.power_levels', '', { users: { [BOB]: 100, [ALICE]: 50 }, users_default: 100 }, { sender: BOB }),
          ],
        }),
      },
    },
  });
});
afterAll(() => session.end());

function show(fields: Partial<RoomSummary> = {}) {
  useAppStore.getState().setRooms([room(ROOM_ID, { name: 'dossier Noord', memberCount: 3, ...fields })]);
  const actions = { onClose: vi.fn(), onChangeClassification: vi.fn() };
  render(<RoomInfoPanel open roomId={ROOM_ID} {...actions} />);
  return { panel: screen.getByRole('dialog', { name: 'Gespreksinfo' }), ...actions };
}

const section = (title: RegExp | string) => screen.getByRole('region', { name: title });
const row = (label: string) => screen.getByText(label).closest('.vm-info-row')!;

describe('room information panel', () => {
  it('shows identity, and members joined by power then invited, with their chips', () => {
    const { panel } = show({ topic: 'Noordelijke regio' });
    expect(panel).toHaveTextContent('dossier Noord');
    expect(panel).toHaveTextContent('Noordelijke regio');
    expect(within(panel).getByText('3 deelnemers · Groepsgesprek')).toBeInTheDocument();

    const members = section('5 deelnemers');
    const rows = within(members).getAllByRole('listitem');
    expect(rows.map((li) => li.querySelector('.vm-info-strong')!.textContent)).toEqual(['Bob', 'Alice', 'carol', 'dave', 'Erin']);
    expect(rows.map((li) => [...li.querySelectorAll('.vm-info-chip')].map((chip) => chip.textContent).join())).toEqual([
      'Beheer',
      '',
      // users_default is 100 but carol is not in the users map: no chip.
      '',
      'Uitgenodigd',
      'Uitgenodigd',
    ]);
    expect(within(rows[0]).getByText(BOB)).toBeInTheDocument();
    expect(rows[2].querySelector('.vm-info-avatar')).toHaveTextContent('C');
    expect(panel.querySelector('.vm-info-avatar-large')).toHaveTextContent('D');
  });

  it.each([
    ['unclassified', 'Toegestaan', null],
    ['at ordinal 2', 'Toegestaan', classification(2)],
    ['at ordinal 3', 'Beperkt', classification(3)],
  ])('reports export %s as %s, with archive status and audit trail active', (_case, exportText, level) => {
    show({ classification: level });
    expect(row('Export')).toHaveTextContent(`Export${exportText}`);
    expect(row('Archiveringsstatus')).toHaveTextContent('ArchiveringsstatusActief');
    expect(row('Audit trail')).toHaveTextContent('Audit trailActief');
  });

  it.each([
    ['a retention period', { retentionDays: 3650 }, true],
    ['retention 0', { retentionDays: 0 }, false],
    ['no catalogue entry', { retentionDays: null }, false],
  ])('shows the classification rules, with a retention line for %s: %s', (_case, fields, shown) => {
    show({ classification: classification(3, { levelLabel: 'Dep. vertrouwelijk', archiveRequired: true, federationAllowed: false, ...fields }) });
    const block = section('Rubricering');
    expect(block).toHaveTextContent('Dep. vertrouwelijk');
    expect(block).toHaveTextContent('Archivering: Verplicht');
    expect(block).toHaveTextContent('Federatie: Geblokkeerd');
    expect(block.textContent!.includes('Bewaartermijn: 3650 dagen')).toBe(shown);
    expect(block.textContent).not.toMatch(/Bewaartermijn: (0|null)/);
  });

  it('says "Geen rubricering ingesteld" when unclassified, and "Wijzigen" hands over to the change dialog', async () => {
    const { onChangeClassification } = show();
    expect(section('Rubricering')).toHaveTextContent('Geen rubricering ingesteld');
    await userEvent.setup().click(screen.getByRole('button', { name: 'Wijzigen' }));
    expect(onChangeClassification).toHaveBeenCalledTimes(1);
  });

  it('lists the federation facts', () => {
    show({ isDirect: true });
    expect(screen.getByText('3 deelnemers · Direct bericht')).toBeInTheDocument();
    expect(row('Protocol')).toHaveTextContent('ProtocolMatrix');
    expect(row('Homeserver')).toHaveTextContent('Homeservervelmora.local');
    expect(row('Room ID')).toHaveTextContent(ROOM_ID);
  });

  const MEETING = {
    meetingId: 'm1',
    title: 'Weekstart',
    description: 'Agenda volgt',
    startTime: '2026-12-16T09:00:00.000Z',
    endTime: '2026-12-16T10:00:00.000Z',
    organizer: BOB,
    organizerName: 'Bob',
    status: 'scheduled',
  };

  it.each([
    ['its organizer', BOB, true],
    ['another member', ALICE, false],
  ])('shows the next meeting to %s, with the cancel button only for the organizer: %s', async (_case, userId, canCancel) => {
    useAppStore.setState({ userId });
    show({ nextMeeting: MEETING });
    const block = section('Volgende vergadering');
    expect(block).toHaveTextContent('Weekstart');
    expect(block).toHaveTextContent('Agenda volgt');
    expect(block).toHaveTextContent('Organisator: Bob');
    expect(block).toHaveTextContent(/ — /);
    await userEvent.setup().click(within(block).getByRole('button', { name: 'Toevoegen aan agenda (.ics)' }));
    expect(exportMeetingCalendar).toHaveBeenCalledWith(MEETING, 'dossier Noord');
    expect(within(block).queryByRole('button', { name: 'Vergadering annuleren' }) !== null).toBe(canCancel);
  });

  it.each([
    [true, 1],
    [false, 0],
  ])('cancels the meeting after the native confirmation answered %s', async (answer, calls) => {
    vi.mocked(cancelMeeting).mockClear();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(answer);
    useAppStore.setState({ userId: BOB });
    show({ nextMeeting: MEETING });
    await userEvent.setup().click(screen.getByRole('button', { name: 'Vergadering annuleren' }));
    expect(confirm).toHaveBeenCalledWith('Weet u zeker dat u deze vergadering wilt annuleren?');
    expect(cancelMeeting).toHaveBeenCalledTimes(calls);
    if (calls) expect(cancelMeeting).toHaveBeenCalledWith(ROOM_ID, 'm1');
    confirm.mockRestore();
  });

  it('shows nothing when closed or when the room has no summary', () => {
    useAppStore.getState().setRooms([room(ROOM_ID)]);
    const { rerender } = render(<RoomInfoPanel open={false} roomId={ROOM_ID} onClose={vi.fn()} onChangeClassification={vi.fn()} />);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    rerender(<RoomInfoPanel open roomId="!gone:velmora.local" onClose={vi.fn()} onChangeClassification={vi.fn()} />);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });
});
