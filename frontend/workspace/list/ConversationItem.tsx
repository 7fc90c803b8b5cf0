// One conversation in the list: avatar, name, marks, last message and a menu with "delete".
import { memo, useCallback, useEffect, useRef, useState } from 'react';
import { useTranslate } from '../../i18n';
import { mediaThumbnailUrl, useMediaObjectUrl } from '../../matrix';
import type { RoomSummary } from '../../matrix/types';
import { PRESENCE_COLOURS, avatarColour, avatarLetter, pillColours, platformMark, presenceLabel } from '../conversationList';
import { BinIcon, DotsVerticalIcon } from '../icons';
import { useOutsidePress } from '../useOutsidePress';
import { levelTextStyle } from '../../classification';

export interface ConversationItemProps {
  room: RoomSummary;
  active: boolean;
  /** The partner's presence, only for rows of the direct-messages section and only when known. */
  presence: string | undefined;
  time: string | null;
  /** The more button's tooltip; the list looks it up once, so rows need no language subscription each. */
  moreLabel: string;
  onSelect(roomId: string): void;
  onDelete(roomId: string): void;
}

function DirectAvatarImage({ contentUri }: { contentUri: string }) {
  const media = useMediaObjectUrl(mediaThumbnailUrl(contentUri, 96, 96, 'crop'));
  return media.status === 'ready' ? <img src={media.objectUrl} alt="" /> : null;
}

function Avatar({ room, presence }: { room: RoomSummary; presence: string | undefined }) {
  const picture = room.isDirect && room.dmAvatarUrl?.startsWith('mxc://') ? room.dmAvatarUrl : null;
  return (
    <span className="vm-avatar" style={{ background: avatarColour(room) }}>
      {picture ? <DirectAvatarImage contentUri={picture} /> : <span aria-hidden="true">{avatarLetter(room.name)}</span>}
      {presence !== undefined && (
        <span
          className="vm-presence-dot"
          style={{ background: PRESENCE_COLOURS[presence] }}
          title={presenceLabel(presence)}
          role="img"
          aria-label={presenceLabel(presence)}
        />
      )}
    </span>
  );
}

function ClassificationPill({ room }: { room: RoomSummary }) {
  const level = room.classification;
  const colours = pillColours(level?.color);
  return (
    <span className="vm-pill vm-level-ink" style={{ background: colours.background, borderColor: colours.border, ...levelTextStyle(colours.text) }}>
      <span className="vm-pill-dot" style={{ background: colours.text }} aria-hidden="true" />
      {level?.levelLabel ?? 'Geen'}
    </span>
  );
}

function ItemMenu({ onDelete, onClose }: { onDelete(): void; onClose(): void }) {
  const t = useTranslate();
  const entry = useRef<HTMLButtonElement>(null);
  useEffect(() => entry.current?.focus(), []);
  return (
    <div className="vm-item-menu" role="menu" onKeyDown={(event) => event.key === 'Escape' && onClose()}>
      <button ref={entry} type="button" role="menuitem" className="vm-item-menu-delete" onClick={onDelete}>
        <BinIcon size={16} />
        {t('chat.deleteRoom')}
      </button>
    </div>
  );
}

export const ConversationItem = memo(function ConversationItem({ room, active, presence, time, moreLabel, onSelect, onDelete }: ConversationItemProps) {
  const [menuOpen, setMenuOpen] = useState(false);
  const menuArea = useRef<HTMLDivElement>(null);
  const more = useRef<HTMLButtonElement>(null);
  const mark = platformMark(room);

  const closeMenu = useCallback(() => setMenuOpen(false), []);
  useOutsidePress(menuArea, menuOpen, closeMenu);

  return (
    <div className={active ? 'vm-item is-active' : 'vm-item'}>
      <button type="button" className="vm-item-main" aria-current={active ? 'true' : undefined} onClick={() => onSelect(room.roomId)}>
        <Avatar room={room} presence={presence} />
        <span className="vm-item-text">
          <span className="vm-item-line">
            {mark && (
              <span className={`vm-platform-mark vm-tone-${mark.tone}`} aria-hidden="true">
                {mark.letters}
              </span>
            )}
            <span className="vm-item-name">{room.name}</span>
            {room.unreadCount > 0 && <span className="vm-new-pill">NEW</span>}
            {time && <span className="vm-item-time">{time}</span>}
          </span>
          <span className="vm-item-line">
            <ClassificationPill room={room} />
            {room.lastMessage && <span className="vm-item-last">{room.lastMessage}</span>}
          </span>
        </span>
      </button>
      <div className="vm-item-more-area" ref={menuArea}>
        <button
          ref={more}
          type="button"
          className="vm-item-more"
          title={moreLabel}
          aria-label={moreLabel}
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen((open) => !open)}
        >
          <DotsVerticalIcon size={18} />
        </button>
        {menuOpen && (
          <ItemMenu
            onClose={() => {
              // Escape: focus goes back to the button that opened the menu, not to the page.
              closeMenu();
              more.current?.focus();
            }}
            onDelete={() => {
              setMenuOpen(false);
              onDelete(room.roomId);
            }}
          />
        )}
      </div>
    </div>
  );
});
