import { useId, useState } from 'react';
import { useTranslate } from '../../i18n';
import { createRoom } from '../../matrix';
import { DialogFrame } from './DialogFrame';
import { useDialogAction } from './useDialogAction';

export interface CreationDialogProps {
  open: boolean;
  onClose(): void;
  /** The new or reused room; the workspace opens it (without the selection gate). */
  onOpened(roomId: string): void;
}

/** Always mounted, so the typed name and topic and the last error survive closing without success. */
export function NewGroupDialog({ open, onClose, onOpened }: CreationDialogProps) {
  const t = useTranslate();
  const [name, setName] = useState('');
  const [topic, setTopic] = useState('');
  const { busy, error, run } = useDialogAction();
  const nameId = useId();
  const topicId = useId();

  if (!open) return null;

  const submit = () => {
    if (busy || !name.trim()) return;
    void run(async () => {
      const roomId = await createRoom(name.trim(), topic.trim() || undefined);
      setName('');
      setTopic('');
      onOpened(roomId);
      onClose();
    });
  };

  return (
    <DialogFrame
      title={t('chat.createRoom')}
      description={t('chat.createRoomDescription')}
      closeLabel={t('common.cancel')}
      submitLabel={busy ? t('common.creating') : t('common.create')}
      submitDisabled={busy || !name.trim()}
      error={error && t(error)}
      onClose={onClose}
      onSubmit={submit}
    >
      <label className="vm-field-label" htmlFor={nameId}>
        {t('common.name')}
      </label>
      <input
        id={nameId}
        className="vm-field"
        required
        autoFocus
        data-dialog-autofocus=""
        placeholder={t('chat.namePlaceholder')}
        value={name}
        onChange={(event) => setName(event.target.value)}
      />
      <label className="vm-field-label" htmlFor={topicId}>
        {t('common.topic')}
      </label>
      <input
        id={topicId}
        className="vm-field"
        placeholder={t('chat.topicPlaceholder')}
        value={topic}
        onChange={(event) => setTopic(event.target.value)}
      />
    </DialogFrame>
  );
}
