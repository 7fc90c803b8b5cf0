import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createChatSession, forgetChatSession } from '../auth';
import { Composer, type ComposerProps } from './Composer';
import { message, OWN } from './testing/messages';
import { BOB, CAROL, ME, RoomFixture, ROOM_ID } from './testing/room';

// The members come from the session's own client (never started), as getJoinedMembers reads them.
beforeEach(async () => {
  const f = new RoomFixture(undefined, createChatSession(ME, 'token', 'TEST'));
  await f.live(f.join(ME, 'Bram'), f.join(BOB, 'Brenda'), f.join(CAROL, 'Carol'));
});
afterEach(forgetChatSession);

function composer(props: Partial<ComposerProps> = {}) {
  const handlers = {
    onSend: vi.fn(),
    onConfirmEdit: vi.fn(),
    onCancelReply: vi.fn(),
    onCancelEdit: vi.fn(),
    onFileUpload: vi.fn(),
    onTyping: vi.fn(),
  };
  const all = { roomId: ROOM_ID, replyTo: null, editMessage: null, uploadProgress: null, ...handlers, ...props };
  const view = render(<Composer {...all} />);
  const field = screen.getByRole('textbox') as HTMLTextAreaElement;
  return { ...handlers, view, field, rerender: (more: Partial<ComposerProps>) => view.rerender(<Composer {...all} {...more} />) };
}
const options = () => screen.queryAllByRole('option').map((o) => o.querySelector('.vm-suggestion-name')?.textContent);

describe('composer', () => {
  it('blanks and line breaks alone send nothing and stay', async () => {
    const c = composer();
    await userEvent.type(c.field, '   {Shift>}{Enter}{/Shift}  {Enter}');
    expect(c.onSend).not.toHaveBeenCalled();
    expect(c.field.value).toBe('   \n  ');
  });

  it('"@" and two letters list both members; Down twice wraps; Enter inserts the name, a blank and the caret', async () => {
    const c = composer();
    await userEvent.type(c.field, 'hoi @Br');
    expect(options()).toEqual(['Bram', 'Brenda']);
    await userEvent.keyboard('{ArrowDown}{ArrowDown}');
    expect(screen.getByRole('option', { selected: true })).toHaveTextContent('Bram');
    await userEvent.keyboard('{Enter}');
    expect(c.field.value).toBe('hoi @Bram ');
    expect(c.field.selectionStart).toBe('hoi @Bram '.length);
    expect(options()).toEqual([]);
    expect(c.onSend).not.toHaveBeenCalled();
  });

  it('"@" alone lists every member, the own user among them; Escape only closes the list', async () => {
    const c = composer({ replyTo: message() });
    await userEvent.type(c.field, '@');
    expect(options()).toEqual(['Bram', 'Brenda', 'Carol']);
    await userEvent.keyboard('{Escape}');
    expect(options()).toEqual([]);
    expect(c.onCancelReply).not.toHaveBeenCalled();
  });

  it('a chosen mention goes out with its user id and an escaped formatted body; a deleted one as plain text', async () => {
    const c = composer();
    await userEvent.type(c.field, 'a < b @Car');
    await userEvent.keyboard('{Tab}');
    await userEvent.type(c.field, 'ok{Enter}');
    expect(c.onSend).toHaveBeenCalledWith('a < b @Carol ok', {
      body: 'a < b @Carol ok',
      formattedBody: 'a &lt; b <a href="https://matrix.to/#/%40carol%3Avelmora.local">@Carol</a> ok',
      mentionedUserIds: [CAROL],
    });
    expect(c.field.value).toBe('');

    await userEvent.type(c.field, '@Car');
    fireEvent.mouseDown(screen.getByRole('option'));
    await userEvent.clear(c.field);
    await userEvent.type(c.field, 'weg{Enter}');
    expect(c.onSend).toHaveBeenLastCalledWith('weg');
  });

  it('a typing signal on every change, and the stop 3 s after the last one or at sending', async () => {
    vi.useFakeTimers();
    const c = composer();
    fireEvent.change(c.field, { target: { value: 'a' } });
    act(() => vi.advanceTimersByTime(2900));
    fireEvent.change(c.field, { target: { value: 'ab' } });
    act(() => vi.advanceTimersByTime(2900));
    expect(c.onTyping.mock.calls).toEqual([[true], [true]]);
    act(() => vi.advanceTimersByTime(100));
    expect(c.onTyping.mock.calls).toEqual([[true], [true], [false]]);
    vi.useRealTimers();
  });

  it('edit mode: the body fills the field, Escape leaves it with the text kept, ✕ empties the text', async () => {
    const edited = message({ sender: OWN, body: 'oude tekst' });
    const c = composer({ editMessage: edited });
    expect(c.field.value).toBe('oude tekst');
    expect(c.field).toHaveAttribute('placeholder', 'Bewerk bericht...');
    await userEvent.keyboard('{Escape}');
    expect(c.onCancelEdit).toHaveBeenCalledTimes(1);
    expect(c.field.value).toBe('oude tekst');
    await userEvent.click(screen.getByRole('button', { name: 'Sluiten' }));
    expect(c.onCancelEdit).toHaveBeenCalledTimes(2);
    expect(c.field.value).toBe('');
  });

  it('sending in edit mode passes the event id and the trimmed text, even unchanged', async () => {
    const edited = message({ sender: OWN, body: 'zelfde' });
    const c = composer({ editMessage: edited });
    await userEvent.click(screen.getByRole('button', { name: 'Opslaan' }));
    expect(c.onConfirmEdit).toHaveBeenCalledWith(edited.eventId, 'zelfde');
    expect(c.onSend).not.toHaveBeenCalled();
  });

  it('an emoji goes to the end of the text, with the picker left open', async () => {
    const c = composer();
    await userEvent.type(c.field, 'ab');
    c.field.setSelectionRange(1, 1);
    await userEvent.click(screen.getByRole('button', { name: 'Emoji' }));
    await userEvent.click(screen.getByRole('button', { name: '🎉' }));
    expect(c.field.value).toBe('ab🎉');
    expect(screen.getByRole('tablist')).toBeInTheDocument();
    expect(screen.getAllByRole('tab').map((tab) => tab.textContent)).toEqual(['🕐', '😀', '👋', '🏛️', '❤️']);
  });

  it('pasting two images starts two uploads at once and pastes no text', () => {
    const c = composer();
    const files = [new File(['a'], 'a.png', { type: 'image/png' }), new File(['b'], 'b.png', { type: 'image/png' })];
    fireEvent.paste(c.field, { clipboardData: { files, getData: () => '' } });
    expect(c.onFileUpload.mock.calls.map(([f]) => f.name)).toEqual(['a.png', 'b.png']);
  });

  it('the chooser hands over the first file and is reset for the same file again', async () => {
    const c = composer();
    const input = screen.getByTestId('composer-file') as HTMLInputElement;
    const file = new File(['x'], 'nota.pdf', { type: 'application/pdf' });
    await userEvent.upload(input, file);
    expect(c.onFileUpload).toHaveBeenCalledWith(file);
    expect(input.value).toBe('');
  });

  it('while an upload runs: the progress row and a disabled attachment button', () => {
    composer({ uploadProgress: 42 });
    expect(screen.getByRole('progressbar')).toHaveTextContent('42%');
    expect(screen.getByRole('button', { name: 'Bijlage' })).toBeDisabled();
  });

  it.each([
    ['empty text: the voice button, which does nothing', '', null, 'Spraakbericht'],
    ['text: the send button', 'x', null, 'Versturen'],
    ['text in edit mode: the save button', 'x', message({ sender: OWN, body: 'x' }), 'Opslaan'],
  ])('%s', async (_name, text, editMessage, label) => {
    const c = composer({ editMessage });
    if (text && !editMessage) await userEvent.type(c.field, text);
    const button = screen.getByRole('button', { name: label });
    expect(button).toHaveAttribute('title', label);
    await userEvent.click(button);
    if (label === 'Spraakbericht') expect([c.onSend, c.onConfirmEdit, c.onFileUpload].every((f) => f.mock.calls.length === 0)).toBe(true);
  });

  it('the reply banner shows the sender and "(media)" for an empty body; ✕ leaves reply mode', async () => {
    const c = composer({ replyTo: message({ senderDisplayName: 'Bob', body: '' }) });
    expect(c.field).toHaveAttribute('placeholder', 'Typ een antwoord...');
    expect(screen.getByText('Bob').parentElement).toHaveTextContent('Bob(media)');
    await userEvent.click(screen.getByRole('button', { name: 'Sluiten' }));
    expect(c.onCancelReply).toHaveBeenCalled();
  });

  it('leaving the view stops the typing signal', () => {
    const c = composer();
    c.view.unmount();
    expect(c.onTyping).toHaveBeenLastCalledWith(false);
  });
});
