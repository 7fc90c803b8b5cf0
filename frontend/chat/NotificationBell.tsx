// The notification centre: a bell with the unseen count and a panel with the notifications by kind.
// Its texts are fixed Dutch texts in every language.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useEscapeReturnsFocus } from '../a11y';
import { useAppStore, type Notification } from '../store';
import { BellIcon, BubbleIcon, VideoIcon } from './icons';
import { formatNotificationAge, hidesMessageContent, unseenBadgeText } from './notifications';
import './chat.css';

export interface NotificationBellProps {
  /** Opens the room directly (no classification prompt) and marks its unseen notifications seen. */
  onNavigateToRoom(roomId: string): void;
}

type Kind = Notification['type'] | 'invite';
const SECTIONS: { kind: Kind; title: string }[] = [
  { kind: 'mention', title: 'Vermeldingen (@)' },
  // Nothing adds invitations yet; the section is there for when something does.
  { kind: 'invite', title: 'Videogesprek uitnodigingen' },
  { kind: 'message', title: 'Nieuwe berichten' },
];

function KindIcon({ kind }: { kind: Kind }) {
  return (
    <span className={`vm-bell-icon is-${kind}`} aria-hidden="true">
      {kind === 'mention' ? '@' : kind === 'invite' ? <VideoIcon size={16} /> : <BubbleIcon size={16} />}
    </span>
  );
}

function Entry({ notification, now, onChoose }: { notification: Notification; now: number; onChoose(): void }) {
  // A conversation classified so high that notifications may not show content never shows a
  // preview here, also for entries made before it was classified.
  const hidden = useAppStore((s) => hidesMessageContent(s.rooms.find((r) => r.roomId === notification.roomId)?.classification));
  const preview = hidden ? '' : notification.preview;
  return (
    <button type="button" className={`vm-bell-entry${notification.seen ? '' : ' is-unseen'}`} onClick={onChoose}>
      <KindIcon kind={notification.type} />
      <span className="vm-bell-entry-main">
        <span className="vm-bell-entry-top">
          <span className="vm-bell-room">{notification.roomName}</span>
          {!notification.seen && <span className="vm-bell-dot" aria-label="ongelezen" />}
          <span className="vm-bell-age">{formatNotificationAge(notification.timestamp, now)}</span>
        </span>
        <span className="vm-bell-line" style={{ display: 'block' }}>
          {notification.senderName}:{preview ? ` ${preview}` : ''}
        </span>
      </span>
    </button>
  );
}

export function NotificationBell({ onNavigateToRoom }: NotificationBellProps) {
  const notifications = useAppStore((s) => s.notifications);
  const markNotificationSeen = useAppStore((s) => s.markNotificationSeen);
  const clearNotifications = useAppStore((s) => s.clearNotifications);
  const [open, setOpen] = useState(false);
  const bell = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useEscapeReturnsFocus(open, close, button, panel);
  const unseen = notifications.filter((n) => !n.seen).length;
  const badge = unseenBadgeText(unseen);

  useEffect(() => {
    if (!open) return;
    // The panel and the bell are inside `bell`; a press anywhere else closes.
    const onMouseDown = (event: MouseEvent) => {
      if (!bell.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onMouseDown);
    return () => document.removeEventListener('mousedown', onMouseDown);
  }, [open]);

  const choose = (notification: Notification) => {
    markNotificationSeen(notification.id);
    onNavigateToRoom(notification.roomId);
    setOpen(false);
  };

  const now = Date.now();
  return (
    <div ref={bell} className="vm-bell">
      <button
        ref={button}
        type="button"
        className={`vm-bell-button${open ? ' is-open' : ''}`}
        title="Meldingen"
        // The count appears in the name exactly as the badge shows it, as a word of its own.
        aria-label={badge ? `Meldingen: ${badge}` : 'Meldingen'}
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <BellIcon size={20} />
        {badge && <span className="vm-bell-badge">{badge}</span>}
      </button>
      {open && (
        <div ref={panel} tabIndex={-1} className="vm-bell-panel" role="dialog" aria-label="Meldingen">
          <div className="vm-bell-header">
            <h2>Meldingen</h2>
            {notifications.length > 0 && (
              <button type="button" className="vm-bell-clear" onClick={clearNotifications}>
                Alles wissen
              </button>
            )}
          </div>
          {notifications.length === 0 ? (
            <div className="vm-bell-empty">
              <BellIcon size={28} />
              <span>Geen meldingen</span>
            </div>
          ) : (
            SECTIONS.map(({ kind, title }) => {
              const entries = notifications.filter((n) => (n.type as Kind) === kind);
              if (entries.length === 0) return null;
              return (
                <section key={kind} aria-label={title}>
                  <h3 className="vm-bell-section-title">{title}</h3>
                  {entries.map((n) => (
                    <Entry key={n.id} notification={n} now={now} onChoose={() => choose(n)} />
                  ))}
                </section>
              );
            })
          )}
        </div>
      )}
    </div>
  );
}

/** What opening a room from the centre also does: every unseen notification of that room is seen. */
export function markRoomNotificationsSeen(roomId: string): void {
  const { notifications, markNotificationSeen } = useAppStore.getState();
  for (const n of notifications) if (n.roomId === roomId && !n.seen) markNotificationSeen(n.id);
}
