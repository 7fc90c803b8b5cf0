// Stand-in for the room header until the classification work brings the full one (badge, archive button,
// meeting banner, call button, notification bell). It takes the full set of header actions so the real
// header can replace it without touching the workspace.
import { useTranslate } from '../../i18n';
import type { RoomSummary } from '../../matrix/types';
import { useNarrowWindow } from '../layout';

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
}

export function RoomHeaderSlot({ room, onNavigate, onInvite }: RoomHeaderProps) {
  const t = useTranslate();
  const narrow = useNarrowWindow();
  // Without a conversation the header only shows on wide windows.
  if (!room && narrow) return null;
  const navigateLabel = narrow ? t('settings.backToChats') : t('chat.title');
  return (
    <header className="vm-room-header">
      <button type="button" className="vm-icon-button" title={navigateLabel} aria-label={navigateLabel} onClick={onNavigate}>
        <span aria-hidden="true">{narrow ? '‹' : '☰'}</span>
      </button>
      <h2 className="vm-room-header-title">{room ? room.name : 'Velmora'}</h2>
      {room && onInvite && (
        <button type="button" className="vm-icon-button" title={t('common.invite')} aria-label={t('common.invite')} onClick={onInvite}>
          <span aria-hidden="true">+</span>
        </button>
      )}
    </header>
  );
}
