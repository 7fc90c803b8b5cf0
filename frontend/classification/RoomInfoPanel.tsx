// The room information panel: identity, next meeting, classification, compliance, members and
// federation facts of the open conversation. Opening it changes nothing; it reads the store and the
// Matrix client's local state, which fetches the room's whole member list once per session.
import { useId, useMemo, type ReactNode } from 'react';
import { FocusTrap } from 'focus-trap-react';
import { useTranslate } from '../i18n';
import { getServerName, useRoomMembersLoaded, type RoomSummary } from '../matrix';
import { useAppStore } from '../store';
import { CalendarIcon, CrossIcon } from './icons';
import { ADMIN_POWER, initial, readPanelMembers } from './members';
import { isExportRestricted, NEUTRAL_COLOR } from './rules';
import type { MeetingInfo } from '../calls/types';
import { exportMeetingCalendar } from '../calls/calendar';
import { cancelMeeting } from '../calls/meetings';
import './classification.css';
import '../calls/calls.css';

export interface RoomInfoPanelProps {
  open: boolean;
  roomId: string;
  onClose(): void;
  /** Closes this panel and opens the classification change dialog. */
  onChangeClassification(): void;
}

type Tone = 'green' | 'amber' | 'red' | 'plain';

function Status({ tone, children }: { tone: Tone; children: ReactNode }) {
  return <span className={`vm-status vm-status-${tone}`}>{children}</span>;
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="vm-info-row">
      <span className="vm-info-row-label">{label}</span>
      {children}
    </div>
  );
}

function Section({ title, action, children }: { title: string; action?: ReactNode; children: ReactNode }) {
  const id = useId();
  return (
    <section className="vm-info-section" aria-labelledby={id}>
      <div className="vm-info-section-head">
        <h3 id={id}>{title}</h3>
        {action}
      </div>
      {children}
    </section>
  );
}

function formatMeetingTime(meeting: MeetingInfo): string {
  const start = new Date(meeting.startTime);
  const end = new Date(meeting.endTime);
  const clock = { hour: '2-digit', minute: '2-digit' } as const;
  const date = start.toLocaleDateString(undefined, { weekday: 'short', day: 'numeric', month: 'short' });
  return `${date} ${start.toLocaleTimeString(undefined, clock)} — ${end.toLocaleTimeString(undefined, clock)}`;
}

/** Only the organizer may cancel; a failed cancellation is not reported. */
function NextMeeting({ meeting, roomId, roomName }: { meeting: MeetingInfo; roomId: string; roomName: string }) {
  const t = useTranslate();
  const userId = useAppStore((s) => s.userId);
  const cancel = () => {
    if (!window.confirm(t('meeting.cancelConfirm'))) return;
    cancelMeeting(roomId, meeting.meetingId).catch((failure) => console.warn('[Velmora] Cancel meeting failed:', failure));
  };
  return (
    <Section title={t('meeting.upcoming')}>
      <div className="vm-info-meeting">
        <CalendarIcon size={18} />
        <div>
          <p className="vm-info-strong">{meeting.title}</p>
          {meeting.description && <p className="vm-info-muted">{meeting.description}</p>}
          <p>{formatMeetingTime(meeting)}</p>
          <p className="vm-info-muted">
            {t('meeting.organizer')}: {meeting.organizerName}
          </p>
          <div className="vm-info-meeting-actions">
            <button type="button" className="vm-secondary-button" onClick={() => exportMeetingCalendar(meeting, roomName)}>
              {t('meeting.downloadIcs')}
            </button>
            {userId !== null && meeting.organizer === userId && (
              <button type="button" className="vm-danger-button" onClick={cancel}>
                {t('meeting.cancel')}
              </button>
            )}
          </div>
        </div>
      </div>
    </Section>
  );
}

function ClassificationBlock({ room, onChange }: { room: RoomSummary; onChange(): void }) {
  const t = useTranslate();
  const c = room.classification;
  const change = (
    <button type="button" className="vm-link-button" onClick={onChange}>
      {t('common.change')}
    </button>
  );
  return (
    <Section title={t('classification.title')} action={change}>
      {c ? (
        <>
          <p className="vm-info-level">
            <span className="vm-class-dot" style={{ background: c.color }} aria-hidden="true" />
            <span>{c.levelLabel}</span>
          </p>
          <p>
            {t('classification.archiving')}:{' '}
            {c.archiveRequired ? <Status tone="amber">{t('common.required')}</Status> : <Status tone="plain">{t('common.optional')}</Status>}
          </p>
          <p>
            {t('classification.federation')}:{' '}
            {c.federationAllowed ? <Status tone="green">{t('common.allowed')}</Status> : <Status tone="red">{t('common.blocked')}</Status>}
          </p>
          {typeof c.retentionDays === 'number' && c.retentionDays !== 0 && (
            <p>{t('classification.retentionDays', { days: c.retentionDays })}</p>
          )}
        </>
      ) : (
        <p className="vm-info-level">
          <span className="vm-class-dot" style={{ background: NEUTRAL_COLOR }} aria-hidden="true" />
          <span>{t('classification.notSet')}</span>
        </p>
      )}
    </Section>
  );
}

function Members({ roomId }: { roomId: string }) {
  const t = useTranslate();
  // Read once per opening (and per room), and again when the whole list has come; not refreshed
  // while the panel stays open otherwise.
  const loaded = useRoomMembersLoaded(roomId);
  const members = useMemo(() => readPanelMembers(roomId), [roomId, loaded]);
  return (
    <Section title={t('chat.memberCount', { count: members.length })}>
      <ul className="vm-info-members">
        {members.map((member) => (
          <li key={member.userId}>
            <span className="vm-info-avatar" aria-hidden="true">
              {initial(member.displayName)}
            </span>
            <span className="vm-info-member-text">
              <span className="vm-info-strong">{member.displayName}</span>
              <span className="vm-info-muted">{member.userId}</span>
            </span>
            {member.powerLevel >= ADMIN_POWER && <span className="vm-info-chip vm-info-chip-admin">{t('nav.admin')}</span>}
            {member.membership === 'invited' && <span className="vm-info-chip">{t('common.invited')}</span>}
          </li>
        ))}
      </ul>
    </Section>
  );
}

export function RoomInfoPanel({ open, roomId, onClose, onChangeClassification }: RoomInfoPanelProps) {
  const room = useAppStore((s) => s.rooms.find((r) => r.roomId === roomId) ?? null);
  if (!open || !room) return null;
  return <Panel key={roomId} room={room} onClose={onClose} onChangeClassification={onChangeClassification} />;
}

function Panel({ room, onClose, onChangeClassification }: { room: RoomSummary; onClose(): void; onChangeClassification(): void }) {
  const t = useTranslate();
  const titleId = useId();
  return (
    <FocusTrap focusTrapOptions={{ escapeDeactivates: false, allowOutsideClick: true, tabbableOptions: { displayCheck: 'none' } }}>
      <div
        className="vm-dialog-layer"
        onKeyDown={(event) => {
          if (event.key === 'Escape') onClose();
        }}
      >
        <div className="vm-info-panel" role="dialog" aria-modal="true" aria-labelledby={titleId}>
          <header className="vm-info-head">
            <h2 id={titleId}>{t('chat.roomInfo')}</h2>
            <button type="button" className="vm-icon-button" title={t('common.close')} aria-label={t('common.close')} onClick={onClose}>
              <CrossIcon />
            </button>
          </header>
          <div className="vm-info-body">
            <div className="vm-info-identity">
              <span className="vm-info-avatar vm-info-avatar-large" aria-hidden="true">
                {initial(room.name)}
              </span>
              <p className="vm-info-name">{room.name}</p>
              {room.topic && <p className="vm-info-muted">{room.topic}</p>}
              <p className="vm-info-muted">
                {t('chat.memberCount', { count: room.memberCount })} · {room.isDirect ? t('chat.directMessage') : t('chat.groupChat')}
              </p>
            </div>
            {room.nextMeeting && <NextMeeting meeting={room.nextMeeting} roomId={room.roomId} roomName={room.name} />}
            <ClassificationBlock room={room} onChange={onChangeClassification} />
            <Section title={t('admin.compliance')}>
              <Row label={t('admin.archiveStatus')}>
                {room.isArchived ? <Status tone="amber">{t('admin.archived')}</Status> : <Status tone="green">{t('common.active')}</Status>}
              </Row>
              <Row label={t('admin.export')}>
                <Status tone="plain">{isExportRestricted(room.classification) ? t('common.restricted') : t('common.allowed')}</Status>
              </Row>
              <Row label={t('admin.auditTrail')}>
                <Status tone="green">{t('common.active')}</Status>
              </Row>
            </Section>
            <Members roomId={room.roomId} />
            <Section title={t('federation.title')}>
              <Row label={t('settings.protocol')}>
                <span>Matrix</span>
              </Row>
              <Row label={t('settings.homeserver')}>
                <span>{getServerName()}</span>
              </Row>
              <Row label="Room ID">
                <span className="vm-info-room-id" title={room.roomId}>
                  {room.roomId}
                </span>
              </Row>
            </Section>
          </div>
        </div>
      </div>
    </FocusTrap>
  );
}
