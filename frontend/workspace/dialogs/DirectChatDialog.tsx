import { useId, useState } from 'react';
import { useTranslate } from '../../i18n';
import { getServerName, openDirectRoom } from '../../matrix';
import { completeUserId } from '../userIds';
import { DialogFrame } from './DialogFrame';
import type { CreationDialogProps } from './NewGroupDialog';
import { UserSearchField } from './UserSearchField';
import { useDialogAction } from './useDialogAction';

/** Opens (or reuses) a one-to-one conversation; always mounted, like the new group dialog. */
export function DirectChatDialog({ open, onClose, onOpened }: CreationDialogProps) {
  const t = useTranslate();
  const [text, setText] = useState('');
  const { busy, error, run } = useDialogAction();
  const fieldId = useId();

  if (!open) return null;

  const submit = () => {
    if (busy || !text.trim()) return;
    void run(async () => {
      const roomId = await openDirectRoom(completeUserId(text, getServerName()));
      setText('');
      onOpened(roomId);
      onClose();
    });
  };

  return (
    <DialogFrame
      title={t('chat.directMessage')}
      description={t('chat.startPrivateChat')}
      closeLabel={t('common.cancel')}
      submitLabel={busy ? t('chat.starting') : t('chat.startChat')}
      submitDisabled={busy || !text.trim()}
      error={error && t(error)}
      onClose={onClose}
      onSubmit={submit}
    >
      <label className="vm-field-label" htmlFor={fieldId}>
        {t('auth.username')}
      </label>
      <UserSearchField id={fieldId} value={text} onChange={setText} onSelect={setText} placeholder={t('chat.searchByName')} autoFocus />
      <p className="vm-field-hint">{t('chat.startTypingToSearch')}</p>
    </DialogFrame>
  );
}
