// The bar above the open conversation: navigation, title with typing line or member count, the
// classification badge, archive button, meeting banner, call button, notification bell and invite.
// Without an open conversation it is a slim bar with the sidebar toggle, "Velmora" and the bell.
import type { ReactNode } from 'react';
import { markRoomNotificationsSeen, NotificationBell } from '../chat';
import { useTranslate } from '../i18n';
import type { RoomSummary } from '../matrix';
import { useAppStore } from '../store';
import { useNarrowWindow } from '../workspace/layout';
import { ClassificationBadge } from './ClassificationBadge';
import { ArchiveIcon, BackArrowIcon, CameraIcon, MenuIcon, PersonPlusIcon } from './icons';
import './classification.css';

export interface RoomHeaderProps {
  /** The open conversation's summary, or null when none is open. */
  room: RoomSummary | null;
  /** The leading button: "back" on narrow windows, the sidebar toggle on wide ones. */
  onNavigate(): void;
  /** Opens a room chosen in the notification centre, without the selection gate. */
  onNavigateToRoom(roomId: string): void;
  /** The actions below exist only while a conversation is open. */
  onInvite?(): void;
  onRoomInfo?(): void;
  onChangeClassification?(): void;
  onStartCall?(): void;
  onScheduleMeeting?(): void;
  /** The meeting feature's banner for the open conversation, between archive and call buttons. */
  meetingBanner?: ReactNode;
}

const NO_TYPISTS: readonly string[] = [];

function SecondLine({ room }: { room: RoomSummary }) {
  const t = useTranslate();
  const typists = useAppStore((s) => s.typingUsers[room.roomId] ?? NO_TYPISTS);
  if (typists.length === 1) return <span className="vm-room-typing">{t('chat.isTyping', { name: typists[0] })}</span>;
  if (typists.length > 1) {
    return <span className="vm-room-typing">{t('chat.areTyping', { names: typists.slice(0, 2).join(', ') })}</span>;
  }
  return <span className="vm-room-subtitle">{t('chat.members', { count: room.memberCount })}</span>;
}

function NavigationButton({ onNavigate }: { onNavigate(): void }) {
  const t = useTranslate();
  const narrow = useNarrowWindow();
  const label = narrow ? t('settings.backToChats') : t('chat.title');
  return (
    <button type="button" className="vm-icon-button" title={label} aria-label={label} onClick={onNavigate}>
      {narrow ? <BackArrowIcon /> : <MenuIcon />}
    </button>
  );
}

export function RoomHeader(props: RoomHeaderProps) {
  const t = useTranslate();
  const narrow = useNarrowWindow();
  const { room } = props;
  const bell = (
    <NotificationBell
      onNavigateToRoom={(roomId) => {
        // The chosen room opens directly, without the selection gate, and none of its notifications stays unseen.
        markRoomNotificationsSeen(roomId);
        props.onNavigateToRoom(roomId);
      }}
    />
  );

  if (!room) {
    // Narrow windows show the full-width list instead, which has its own header.
    if (narrow) return null;
    return (
      <header className="vm-room-header">
        <NavigationButton onNavigate={props.onNavigate} />
        <h2 className="vm-room-header-title">Velmora</h2>
        {bell}
      </header>
    );
  }

  const classification = room.classification;
  return (
    <header className="vm-room-header">
      <NavigationButton onNavigate={props.onNavigate} />
      {/* The open conversation's name is the page's heading; the button inside opens its information. */}
      <h2 className="vm-room-heading">
        <button type="button" className="vm-room-title" onClick={props.onRoomInfo}>
          <span className="vm-room-name">{room.name}</span>
          <SecondLine room={room} />
        </button>
      </h2>
      <ClassificationBadge classification={classification} onClick={props.onChangeClassification} />
      {classification?.archiveRequired && (
        <button
          type="button"
          className="vm-archive-button"
          title={t('classification.archiveActive')}
          aria-label={narrow ? t('classification.archiveActive') : undefined}
          onClick={props.onRoomInfo}
        >
          <ArchiveIcon size={16} />
          {!narrow && <span>{t('admin.archive')}</span>}
        </button>
      )}
      {props.meetingBanner}
      {room.activeCall ? (
        <button type="button" className="vm-join-call-button" title={t('video.joinMeeting')} onClick={props.onStartCall}>
          <CameraIcon size={16} />
          <span>{t('video.joinCall')}</span>
        </button>
      ) : (
        <button
          type="button"
          className="vm-icon-button"
          title={t('video.startCall')}
          aria-label={t('video.startCall')}
          onClick={props.onStartCall}
        >
          <CameraIcon />
        </button>
      )}
      {bell}
      <button type="button" className="vm-icon-button" title={t('common.invite')} aria-label={t('common.invite')} onClick={props.onInvite}>
        <PersonPlusIcon />
      </button>
    </header>
  );
}
