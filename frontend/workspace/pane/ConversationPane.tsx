// The open conversation: timeline above, composer below, and a drop zone for files. The workspace mounts a
// fresh pane per conversation (keyed by room id), so reply and edit targets and the timeline's paging never
// carry over from one room to the next. Every operation closes over the room it was started in.
import { useEffect, useState, type DragEvent } from 'react';
import { config } from '../../app/config';
import { bridgeBotUserId } from '../../bridges/platforms';
import { Composer, Timeline, useTimelineMessages } from '../../chat';
import type { TimelineMessage } from '../../chat/types';
import { useTranslate } from '../../i18n';
import {
  loadOlderMessages,
  redactMessage,
  sendEdit,
  sendFileMessage,
  sendMessage,
  sendReadMarker,
  sendReply,
  sendTypingNotice,
  uploadMedia,
} from '../../matrix';
import type { MentionPayload } from '../../matrix/types';
import { useAppStore } from '../../store';
import { nextDragDepth, uploadInOrder, type DragEventKind } from '../dragDepth';
import { UploadIcon } from '../icons';

export const HISTORY_PAGE_SIZE = 50;

export function ConversationPane({ roomId }: { roomId: string }) {
  const t = useTranslate();
  const messages = useTimelineMessages(roomId);
  const userId = useAppStore((s) => s.userId);
  const bridgePlatform = useAppStore((s) => s.rooms.find((room) => room.roomId === roomId)?.bridgeInfo?.externalPlatform);
  const linkingCodeSender = bridgePlatform ? bridgeBotUserId(bridgePlatform, config.serverName) : null;
  const [replyTo, setReplyTo] = useState<TimelineMessage | null>(null);
  const [editing, setEditing] = useState<TimelineMessage | null>(null);
  const [progress, setProgress] = useState<number | null>(null);
  const [dragDepth, setDragDepth] = useState(0);

  // A receipt for the newest event whenever the room opens or its message count changes.
  const messageCount = messages.length;
  useEffect(() => {
    sendReadMarker(roomId).catch(() => undefined);
  }, [roomId, messageCount]);

  const startReply = (message: TimelineMessage) => {
    setEditing(null);
    setReplyTo(message);
  };
  const startEdit = (message: TimelineMessage) => {
    setReplyTo(null);
    setEditing(message);
  };

  const send = (text: string, mentions?: MentionPayload) => {
    const target = replyTo;
    // A reply carries only the typed text; the composer's mention data is not passed on.
    const sending = target ? sendReply(roomId, target.eventId, text) : sendMessage(roomId, text, mentions);
    sending.then(
      () => target && setReplyTo((current) => (current === target ? null : current)),
      (error) => console.error('[Velmora] Failed to send message:', error),
    );
  };

  const confirmEdit = (eventId: string, text: string) => {
    setEditing(null);
    sendEdit(roomId, eventId, text).catch((error) => console.error('[Velmora] Failed to edit message:', error));
  };

  const remove = (message: TimelineMessage) => {
    redactMessage(roomId, message.eventId).catch((error) => console.error('[Velmora] Failed to delete message:', error));
  };

  const upload = async (file: File) => {
    setProgress(0);
    try {
      const contentUri = await uploadMedia(file, setProgress);
      await sendFileMessage(roomId, file, contentUri);
    } catch (error) {
      console.error('[Velmora] File upload failed:', error);
    } finally {
      setProgress(null);
    }
  };

  const drag = (kind: DragEventKind) => (event: DragEvent) => {
    event.preventDefault();
    setDragDepth((depth) => nextDragDepth(depth, kind));
  };

  const drop = (event: DragEvent) => {
    drag('drop')(event);
    void uploadInOrder(Array.from(event.dataTransfer.files), upload);
  };

  return (
    <section
      className="vm-pane"
      onDragEnter={drag('enter')}
      onDragLeave={drag('leave')}
      onDragOver={(event) => event.preventDefault()}
      onDrop={drop}
    >
      <Timeline
        messages={messages}
        currentUserId={userId}
        onReply={startReply}
        onEdit={startEdit}
        onDelete={remove}
        onLoadMore={() => loadOlderMessages(roomId, HISTORY_PAGE_SIZE)}
        linkingCodeSender={linkingCodeSender}
      />
      <Composer
        roomId={roomId}
        replyTo={replyTo}
        editMessage={editing}
        uploadProgress={progress}
        onSend={send}
        onConfirmEdit={confirmEdit}
        onCancelReply={() => setReplyTo(null)}
        onCancelEdit={() => setEditing(null)}
        onFileUpload={(file: File) => void upload(file)}
        onTyping={(typing: boolean) => void sendTypingNotice(roomId, typing)}
      />
      {dragDepth > 0 && (
        <div className="vm-drop-overlay" aria-live="polite">
          <div className="vm-drop-frame">
            <UploadIcon size={32} />
            <span>{t('chat.dropFile')}</span>
          </div>
        </div>
      )}
    </section>
  );
}
