// Invites other members to the running call by a plain text message in the conversation, in the
// inviter's own interface language.
import { useMemo, useState } from 'react';
import { useTranslate } from '../i18n';
import { getJoinedMembers, sendPlainText, useRoomMembersLoaded } from '../matrix';
import { localpart, logError, matrixClient } from '../matrix/client';
import { CrossIcon } from '../classification/icons';

export interface CallInvitePanelProps {
  roomId: string;
  onClose(): void;
}

export function inviteText(t: (key: string, options?: Record<string, unknown>) => string, ownUserId: string | null): string {
  return t('video.inviteNotification', { name: ownUserId ? localpart(ownUserId) : 'Iemand' });
}

export function CallInvitePanel({ roomId, onClose }: CallInvitePanelProps) {
  const t = useTranslate();
  const ownUserId = matrixClient()?.getUserId() ?? null;
  const loaded = useRoomMembersLoaded(roomId);
  const members = useMemo(() => getJoinedMembers(roomId).filter((member) => member.userId !== ownUserId), [roomId, ownUserId, loaded]);
  const [sending, setSending] = useState<ReadonlySet<string>>(new Set());
  const [invited, setInvited] = useState<ReadonlySet<string>>(new Set());

  const change = (set: ReadonlySet<string>, userId: string, present: boolean) => {
    const next = new Set(set);
    if (present) next.add(userId);
    else next.delete(userId);
    return next;
  };

  const invite = async (userId: string) => {
    setSending((s) => change(s, userId, true));
    try {
      await sendPlainText(roomId, inviteText(t, ownUserId));
      setInvited((s) => change(s, userId, true));
    } catch (failure) {
      logError('Invite failed:', failure);
    } finally {
      setSending((s) => change(s, userId, false));
    }
  };

  return (
    <div className="vm-call-invite" role="dialog" aria-label={t('video.inviteToCallTitle')}>
      <header>
        <h3>{t('video.inviteToCallTitle')}</h3>
        <button type="button" className="vm-icon-button" aria-label={t('common.close')} onClick={onClose}>
          <CrossIcon size={16} />
        </button>
      </header>
      {members.length === 0 ? (
        <p className="vm-call-invite-empty">{t('video.noOtherMembers')}</p>
      ) : (
        <ul>
          {members.map((member) => (
            <li key={member.userId}>
              <span className="vm-call-initial" aria-hidden="true">
                {Array.from(member.displayName)[0]?.toUpperCase()}
              </span>
              <span className="vm-call-member-name">{member.displayName}</span>
              {invited.has(member.userId) ? (
                <span className="vm-call-invited">✓</span>
              ) : (
                <button type="button" disabled={sending.has(member.userId)} onClick={() => void invite(member.userId)}>
                  {sending.has(member.userId) ? '...' : t('video.inviteToCall')}
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
