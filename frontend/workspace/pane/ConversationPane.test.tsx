import { act, fireEvent, render, screen } from '@testing-library/react';
import type { ComposerProps, TimelineMessage, TimelineProps } from '../../chat';
import { useTimelineMessages } from '../../chat';
import { redactMessage, sendEdit, sendFileMessage, sendMessage, sendReadMarker, sendReply, uploadMedia } from '../../matrix';
import { useAppStore } from '../../store';
import { ConversationPane } from './ConversationPane';

const seen: { timeline?: TimelineProps; composer?: ComposerProps } = {};
vi.mock('../../chat', () => ({
  Timeline: (props: TimelineProps) => ((seen.timeline = props), null),
  Composer: (props: ComposerProps) => ((seen.composer = props), null),
  useTimelineMessages: vi.fn(() => []),
}));
vi.mock('../../matrix', () => ({
  loadOlderMessages: vi.fn(),
  redactMessage: vi.fn(),
  sendEdit: vi.fn(),
  sendFileMessage: vi.fn(),
  sendMessage: vi.fn(),
  sendReadMarker: vi.fn(),
  sendReply: vi.fn(),
  sendTypingNotice: vi.fn(),
  uploadMedia: vi.fn(),
}));

const ROOM = '!r:velmora.local';
const message = (eventId: string): TimelineMessage => ({
  eventId,
  roomId: ROOM,
  sender: '@bob:velmora.local',
  senderDisplayName: 'Bob',
  body: 'hallo',
  timestamp: new Date(0),
  type: 'text',
  edited: false,
});
const mentions = { body: 'hoi @Bob', formattedBody: 'hoi <a>@Bob</a>', mentionedUserIds: ['@bob:velmora.local'] };

let logged: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  for (const fn of [sendMessage, sendReply, sendEdit, redactMessage, sendFileMessage, sendReadMarker]) vi.mocked(fn).mockResolvedValue();
  logged = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.clearAllMocks());

const settle = () => act(async () => {});

describe('conversation pane', () => {
  it('sends a reply without the mention data and clears the target; a failed reply keeps it', async () => {
    render(<ConversationPane roomId={ROOM} />);
    act(() => seen.timeline!.onReply!(message('$1')));
    expect(seen.composer!.replyTo?.eventId).toBe('$1');

    vi.mocked(sendReply).mockRejectedValueOnce(new Error('offline'));
    act(() => seen.composer!.onSend('antwoord', mentions));
    await settle();
    expect(sendReply).toHaveBeenCalledWith(ROOM, '$1', 'antwoord');
    expect(logged).toHaveBeenCalledWith('[Velmora] Failed to send message:', expect.any(Error));
    expect(seen.composer!.replyTo?.eventId).toBe('$1');

    act(() => seen.composer!.onSend('nog eens'));
    await settle();
    expect(seen.composer!.replyTo).toBeNull();
    act(() => seen.composer!.onSend('nieuw', mentions));
    expect(sendMessage).toHaveBeenCalledWith(ROOM, 'nieuw', mentions);
  });

  it('keeps reply and edit apart and sends edits and deletions to the room', async () => {
    render(<ConversationPane roomId={ROOM} />);
    act(() => seen.timeline!.onReply!(message('$1')));
    act(() => seen.timeline!.onEdit!(message('$2')));
    expect(seen.composer).toMatchObject({ replyTo: null, editMessage: { eventId: '$2' } });
    act(() => seen.timeline!.onReply!(message('$3')));
    expect(seen.composer).toMatchObject({ replyTo: { eventId: '$3' }, editMessage: null });

    vi.mocked(sendEdit).mockRejectedValueOnce(new Error('x'));
    vi.mocked(redactMessage).mockRejectedValueOnce(new Error('y'));
    act(() => seen.timeline!.onEdit!(message('$2')));
    act(() => seen.composer!.onConfirmEdit('$2', 'verbeterd'));
    act(() => seen.timeline!.onDelete!(message('$4')));
    await settle();
    expect(sendEdit).toHaveBeenCalledWith(ROOM, '$2', 'verbeterd');
    expect(seen.composer!.editMessage).toBeNull();
    expect(redactMessage).toHaveBeenCalledWith(ROOM, '$4');
    expect(logged).toHaveBeenCalledWith('[Velmora] Failed to edit message:', expect.any(Error));
    expect(logged).toHaveBeenCalledWith('[Velmora] Failed to delete message:', expect.any(Error));
  });

  it('draws linking codes only from the bridge bot of a bridged room', () => {
    const summary = { roomId: ROOM, name: 'Jan', isDirect: false, classification: null, unreadCount: 0, memberCount: 2, isArchived: false, activeCall: null, nextMeeting: null };
    useAppStore.setState({ rooms: [summary] });
    render(<ConversationPane roomId={ROOM} />);
    expect(seen.timeline!.linkingCodeSender).toBeNull();
    const bridgeInfo = { bridgeId: 'whatsapp', externalPlatform: 'WhatsApp', externalContactId: '+31612345678', externalDisplayName: null };
    act(() => useAppStore.setState({ rooms: [{ ...summary, bridgeInfo }] }));
    expect(seen.timeline!.linkingCodeSender).toBe('@whatsappbot:velmora.local');
    useAppStore.setState({ rooms: [] });
  });

  it('sends a read receipt when the room opens and when its message count changes', async () => {
    const { rerender } = render(<ConversationPane roomId={ROOM} />);
    expect(sendReadMarker).toHaveBeenCalledTimes(1);
    rerender(<ConversationPane roomId={ROOM} />);
    expect(sendReadMarker).toHaveBeenCalledTimes(1);
    vi.mocked(useTimelineMessages).mockReturnValue([message('$1')]);
    rerender(<ConversationPane roomId={ROOM} />);
    expect(sendReadMarker).toHaveBeenCalledTimes(2);
    expect(sendReadMarker).toHaveBeenLastCalledWith(ROOM);
  });

  it('shows the drop overlay for nested drags and uploads dropped files one by one, past a failure', async () => {
    const order: string[] = [];
    vi.mocked(uploadMedia).mockImplementation(async (file, onProgress) => {
      order.push(`upload ${file.name}`);
      onProgress?.(50);
      if (file.name === 'b.pdf') throw new Error('too large');
      return `mxc://velmora.local/${file.name}`;
    });
    vi.mocked(sendFileMessage).mockImplementation(async (_room, file) => void order.push(`send ${file.name}`));
    const { container } = render(<ConversationPane roomId={ROOM} />);
    const pane = container.firstElementChild!;

    fireEvent.dragEnter(pane);
    fireEvent.dragEnter(pane);
    fireEvent.dragLeave(pane);
    expect(screen.getByText('Sleep bestand hierheen')).toBeInTheDocument();
    fireEvent.dragLeave(pane);
    expect(screen.queryByText('Sleep bestand hierheen')).not.toBeInTheDocument();

    fireEvent.dragEnter(pane);
    const files = ['a.png', 'b.pdf', 'c.txt'].map((name) => new File(['x'], name));
    fireEvent.drop(pane, { dataTransfer: { files } });
    expect(screen.queryByText('Sleep bestand hierheen')).not.toBeInTheDocument();
    await settle();
    expect(order).toEqual(['upload a.png', 'send a.png', 'upload b.pdf', 'upload c.txt', 'send c.txt']);
    expect(sendFileMessage).toHaveBeenCalledWith(ROOM, files[2], 'mxc://velmora.local/c.txt');
    expect(logged).toHaveBeenCalledWith('[Velmora] File upload failed:', expect.any(Error));
    expect(seen.composer!.uploadProgress).toBeNull();
  });
});
