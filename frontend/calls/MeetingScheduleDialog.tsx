// The dialog that plans a meeting in the open conversation. Its fields start from fresh defaults at
// every opening, because the body is mounted anew each time.
import { useId, useState } from 'react';
import { useTranslate } from '../i18n';
import { connectedClient, matrixClient, memberDisplayName } from '../matrix/client';
import { DialogFrame } from '../workspace/dialogs/DialogFrame';
import { scheduleMeeting } from './meetings';
import { checkSchedule, CREATE_FAILED_ERROR, isComplete, localDate, newMeeting, scheduleDefaults, type ScheduleFields } from './schedule';

export interface MeetingScheduleDialogProps {
  open: boolean;
  roomId: string;
  /** The empty string when the conversation is not in the list. */
  roomName: string;
  onClose(): void;
}

/**
 * The user as this conversation's members see them: the member's own display name, else the localpart.
 * The client's user record would give the full user id, or "Name (@id)" when two members share a name.
 */
function ownOrganizer(roomId: string) {
  const client = matrixClient();
  const userId = client?.getUserId() ?? null;
  const member = userId ? client?.getRoom(roomId)?.getMember(userId) : null;
  return { userId, displayName: member ? memberDisplayName(member) : null };
}

function ScheduleForm({ roomId, roomName, onClose }: Omit<MeetingScheduleDialogProps, 'open'>) {
  const t = useTranslate();
  const [fields, setFields] = useState<ScheduleFields>(() => scheduleDefaults());
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const ids = { title: useId(), date: useId(), start: useId(), end: useId(), description: useId() };
  const edit = (name: keyof ScheduleFields) => (event: { target: { value: string } }) =>
    setFields((f) => ({ ...f, [name]: event.target.value }));

  const submit = async () => {
    if (busy || !isComplete(fields)) return;
    setBusy(true);
    setError(null);
    try {
      const check = checkSchedule(fields);
      if (!check.ok) {
        setError(check.error);
        return;
      }
      // Checked first so that a missing client fails with its own text, not with a half-built meeting.
      connectedClient();
      await scheduleMeeting(roomId, newMeeting(fields, check.start, check.end, ownOrganizer(roomId)));
      onClose();
    } catch (failure) {
      setError((failure instanceof Error && failure.message) || CREATE_FAILED_ERROR);
    } finally {
      setBusy(false);
    }
  };

  return (
    <DialogFrame
      title={t('meeting.schedule')}
      description={roomName}
      closeLabel={t('common.cancel')}
      submitLabel={busy ? t('common.loading') : t('meeting.create')}
      submitDisabled={busy || !fields.title.trim()}
      error={error}
      onClose={onClose}
      onSubmit={() => void submit()}
    >
      <label className="vm-field-label" htmlFor={ids.title}>
        {t('meeting.title')}
      </label>
      <input id={ids.title} className="vm-field" required autoFocus data-dialog-autofocus="" placeholder={t('meeting.title')} value={fields.title} onChange={edit('title')} />
      <label className="vm-field-label" htmlFor={ids.date}>
        {t('meeting.date')}
      </label>
      <input id={ids.date} className="vm-field" type="date" required min={localDate(new Date())} value={fields.date} onChange={edit('date')} />
      <div className="vm-meeting-times">
        <div>
          <label className="vm-field-label" htmlFor={ids.start}>
            {t('meeting.startTime')}
          </label>
          <input id={ids.start} className="vm-field" type="time" required value={fields.startTime} onChange={edit('startTime')} />
        </div>
        <div>
          <label className="vm-field-label" htmlFor={ids.end}>
            {t('meeting.endTime')}
          </label>
          <input id={ids.end} className="vm-field" type="time" required value={fields.endTime} onChange={edit('endTime')} />
        </div>
      </div>
      <label className="vm-field-label" htmlFor={ids.description}>
        {t('meeting.description')}
      </label>
      <textarea id={ids.description} className="vm-field vm-meeting-description" rows={2} value={fields.description} onChange={edit('description')} />
    </DialogFrame>
  );
}

export function MeetingScheduleDialog({ open, ...rest }: MeetingScheduleDialogProps) {
  return open ? <ScheduleForm {...rest} /> : null;
}
