import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { json, joinedRoom, matrixError, member } from '../matrix/testing/fakeHomeserver';
import { ALICE, signedIn, type TestSession } from '../matrix/testing/session';
import { useAppStore } from '../store';
import { ClassificationDialog } from './ClassificationDialog';
import { CATALOG, useTestCatalog } from './testing/catalog';

const ROOM = '!room:velmora.local';
const SAVE = { name: 'Rubricering instellen' };
const WARNING = 'Let op: u verhoogt de rubricering';

let session: TestSession;
beforeEach(async () => {
  useTestCatalog();
  session = await signedIn({ rooms: { join: { [ROOM]: joinedRoom({ state: [member(ALICE, 'join')] }) } } });
});
afterEach(() => session.end());

/** The dialog with its open flag, as the workspace keeps it. */
function Harness({ currentCode }: { currentCode: string | null }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button onClick={() => setOpen(true)}>heropenen</button>
      <ClassificationDialog open={open} roomId={ROOM} roomName="Projectteam" currentCode={currentCode} onClose={() => setOpen(false)} />
    </>
  );
}

const option = (label: string) => screen.getByRole('radio', { name: label });
const stateWrites = () => session.server.requestsTo('PUT', /\/state\//);

describe('classification change dialog', () => {
  it('offers the active levels in catalogue order with their rules, the current one marked "Huidig"', () => {
    render(<Harness currentCode="INTERNAL" />);
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText('Projectteam')).toBeInTheDocument();
    const active = CATALOG.filter((level) => level.isActive).map((level) => level.label);
    const radios = screen.getAllByRole('radio');
    expect(radios).toHaveLength(active.length);
    radios.forEach((radio, index) => expect(radio).toHaveAccessibleName(active[index]));
    expect(option('Intern gebruik')).toBeChecked();
    const current = option('Intern gebruik').closest('label')!;
    expect(within(current).getByText('Huidig')).toBeInTheDocument();
    expect(current).toHaveTextContent('Archivering: Verplicht');
    expect(current).toHaveTextContent('Federatie: Ja');
    expect(current).toHaveTextContent('Bewaartermijn: 730 dagen');
    expect(option('Openbaar').closest('label')).toHaveTextContent('Mag openbaar.');
    expect(screen.getAllByText('Huidig')).toHaveLength(1);
    expect(screen.getByRole('button', SAVE)).toBeDisabled();
    expect(screen.queryByLabelText('Toelichting (optioneel)')).not.toBeInTheDocument();
  });

  it.each([
    ['raising 2 to 4', 'INTERNAL', 'Stg. Confidentieel', true],
    ['lowering 4 to 2', 'STGC', 'Intern gebruik', false],
    ['classifying an unclassified room', null, 'Stg. Geheim', false],
  ])('shows the escalation warning when %s: %s', async (_case, current, choice, warns) => {
    const user = userEvent.setup();
    render(<Harness currentCode={current} />);
    await user.click(option(choice));
    expect(screen.queryByText(WARNING) !== null).toBe(warns);
    expect(screen.getByRole('button', SAVE)).toBeEnabled();
    expect(screen.getByLabelText('Toelichting (optioneel)')).toHaveAttribute('placeholder', 'Reden voor wijziging...');
  });

  it('compares the current code exactly: "public" gets no "Huidig" and may be rewritten as "PUBLIC"', async () => {
    session.server.on('PUT', /\/state\//, json({ event_id: '$s' }));
    const user = userEvent.setup();
    render(<Harness currentCode="public" />);
    expect(screen.queryByText('Huidig')).not.toBeInTheDocument();
    expect(screen.getByRole('button', SAVE)).toBeDisabled();
    await user.click(option('Openbaar'));
    expect(screen.queryByText(WARNING)).not.toBeInTheDocument();
    await user.click(screen.getByRole('button', SAVE));
    expect(stateWrites()).toHaveLength(1);
    expect(stateWrites()[0].body).toMatchObject({ level: 'PUBLIC', setBy: ALICE });
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('does not list an inactive current level, and any listed choice enables saving', async () => {
    const user = userEvent.setup();
    render(<Harness currentCode="RETIRED" />);
    expect(screen.queryByRole('radio', { name: 'Oud niveau' })).not.toBeInTheDocument();
    expect(screen.getAllByRole('radio').filter((radio) => (radio as HTMLInputElement).checked)).toEqual([]);
    await user.click(option('Intern gebruik'));
    expect(screen.getByRole('button', SAVE)).toBeEnabled();
  });

  it('saves the trimmed justification and closes; the next opening starts afresh', async () => {
    session.server.on('PUT', /\/state\//, json({ event_id: '$s' }));
    const user = userEvent.setup();
    render(<Harness currentCode="INTERNAL" />);
    await user.click(option('Departementaal vertrouwelijk'));
    await user.type(screen.getByLabelText('Toelichting (optioneel)'), '  Nieuwe dossiers  ');
    await user.click(screen.getByRole('button', SAVE));
    expect(stateWrites()[0].body).toMatchObject({ level: 'DEPV', justification: 'Nieuwe dossiers' });
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();

    await user.click(screen.getByText('heropenen'));
    expect(option('Intern gebruik')).toBeChecked();
    expect(screen.queryByLabelText('Toelichting (optioneel)')).not.toBeInTheDocument();
  });

  it('shows "Bezig..." and stays disabled while the write is in flight', async () => {
    let answer: (response: Response) => void = () => undefined;
    session.server.on('PUT', /\/state\//, () => new Promise<Response>((resolve) => (answer = resolve)));
    const user = userEvent.setup();
    render(<Harness currentCode={null} />);
    await user.click(option('Openbaar'));
    await user.click(screen.getByRole('button', SAVE));
    const saving = await screen.findByRole('button', { name: 'Bezig...' });
    expect(saving).toBeDisabled();
    answer(json({ event_id: '$s' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
  });

  it.each([
    [
      'a power-level refusal',
      () => matrixError(403, 'M_FORBIDDEN', "You don't have permission to post that to the room. user_level (0) < send_level (50)"),
      'Je hebt onvoldoende rechten voor deze actie. Neem contact op met de kamerbeheerder.',
    ],
    ['a server failure', () => matrixError(500, 'M_UNKNOWN', 'Internal error'), 'De server is tijdelijk niet beschikbaar. Probeer het later opnieuw.'],
  ])('keeps the dialog open with its selection after %s', async (_case, respond, text) => {
    session.server.on('PUT', /\/state\//, respond);
    const user = userEvent.setup();
    render(<Harness currentCode="PUBLIC" />);
    await user.click(option('Stg. Geheim'));
    await user.click(screen.getByRole('button', SAVE));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(option('Stg. Geheim')).toBeChecked();
    expect(screen.getByRole('button', SAVE)).toBeEnabled();
  });

  it('says "Niet verbonden" without a Matrix client', async () => {
    session.end();
    const user = userEvent.setup();
    render(<Harness currentCode={null} />);
    await user.click(option('Openbaar'));
    await user.click(screen.getByRole('button', SAVE));
    expect(await screen.findByRole('alert')).toHaveTextContent(/^Niet verbonden$/);
  });

  it('lists nothing and cannot save while the catalogue is missing', () => {
    useAppStore.getState().setCatalogLevels([]);
    render(<Harness currentCode="STGG" />);
    expect(screen.queryAllByRole('radio')).toEqual([]);
    expect(screen.getByRole('button', SAVE)).toBeDisabled();
  });
});
