import { useEffect, useId, useRef, useState } from 'react';
import { useTranslate } from '../../i18n';
import { getServerName, inviteUser } from '../../matrix';
import { completeUserId } from '../userIds';
import { DialogFrame } from './DialogFrame';
import { UserSearchField } from './UserSearchField';
import { useDialogAction } from './useDialogAction';

export const INVITE_CLOSE_DELAY_MS = 1500;

export interface InviteDialogProps {
  open: boolean;
  roomId: string;
  roomName: string;
  onClose(): void;
}

/** Mounted while a conversation is open, so its values survive switching between conversations. */
export function InviteDialog({ open, roomId, roomName, onClose }: InviteDialogProps) {
  const t = useTranslate();
  const [text, setText] = useState('');
  const [sent, setSent] = useState(false);
  const { busy, error, run } = useDialogAction();
  const fieldId = useId();
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // The close timer may outlive a re-render with a new onClose; it calls the latest one.
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  useEffect(() => () => clearTimeout(closeTimer.current), []);

  if (!open) return null;

  const submit = () => {
    if (busy || !text.trim()) return;
    setSent(false);
    void run(async () => {
      await inviteUser(roomId, completeUserId(text, getServerName()));
      setSent(true);
      setText('');
      clearTimeout(closeTimer.current);
      closeTimer.current = setTimeout(() => {
        setSent(false);
        onCloseRef.current();
      }, INVITE_CLOSE_DELAY_MS);
    });
  };

  return (
    <DialogFrame
      title={t('chat.inviteUser')}
      description={t('chat.inviteDescription', { room: roomName })}
      closeLabel={t('common.close')}
      submitLabel={busy ? t('common.inviting') : t('common.invite')}
      submitDisabled={busy || !text.trim()}
      error={error && t(error)}
      onClose={onClose}
      onSubmit={submit}
      notice={
        sent && (
          <div className="vm-dialog-success" role="status">
            {t('chat.inviteSent')}
          </div>
        )
      }
    >
      <label className="vm-field-label" htmlFor={fieldId}>
        {t('auth.username')}
      </label>
      <UserSearchField id={fieldId} value={text} onChange={setText} onSelect={setText} placeholder={t('chat.searchByName')} autoFocus />
    </DialogFrame>
  );
}
