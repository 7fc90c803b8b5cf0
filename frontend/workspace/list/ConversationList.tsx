// The user's index of conversations: header with the creation buttons, search, channel chips and the
// sections. The rows are virtualised so that thousands of conversations scroll and filter smoothly; every
// row has the same height, so updates never shift what the user is looking at.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { focusAfterRender, moveFocusWithArrows } from '../../a11y';
import { listBridgeConnections } from '../../api';
import { translate, useTranslate } from '../../i18n';
import { deleteRoom, getJoinedMembers } from '../../matrix';
import { useAppStore } from '../../store';
import { listRows, listView, relativeTime, roomFacts, type ChannelFilter } from '../conversationList';
import { LinkIcon, MagnifierIcon, PeopleIcon, PencilSquareIcon } from '../icons';
import { isNarrowWindow } from '../layout';
import { ChannelChips } from './ChannelChips';
import { ConversationItem } from './ConversationItem';
import { ListEmpty } from './ListEmpty';

export const ROW_HEIGHT = 72;
export const HEADING_HEIGHT = 32;

export interface ConversationListProps {
  onOpenDirectChat(): void;
  onOpenExternalContact(): void;
  onOpenNewGroup(): void;
  /** The workspace's selection gate; without it a click opens the conversation directly. */
  onSelect?(roomId: string): void;
}

const membersOf = (roomId: string) => getJoinedMembers(roomId).map((member) => member.userId);

/** Lower-cased platforms with a connected account; asked once per list instance, failures leave it empty. */
function useConnectedPlatforms(): ReadonlySet<string> {
  const [connected, setConnected] = useState<ReadonlySet<string>>(() => new Set());
  useEffect(() => {
    let current = true;
    listBridgeConnections().then(
      (connections) => {
        if (current) setConnected(new Set(connections.filter((c) => c.connected).map((c) => c.platform.toLowerCase())));
      },
      () => {
        // Without the connections the list simply shows no chip row.
      },
    );
    return () => {
      current = false;
    };
  }, []);
  return connected;
}

export function ConversationList({ onOpenDirectChat, onOpenExternalContact, onOpenNewGroup, onSelect }: ConversationListProps) {
  const t = useTranslate();
  const rooms = useAppStore((s) => s.rooms);
  const userId = useAppStore((s) => s.userId);
  const activeRoomId = useAppStore((s) => s.activeRoomId);
  const presence = useAppStore((s) => s.presence);
  const syncState = useAppStore((s) => s.syncState);
  const listComplete = useAppStore((s) => s.listComplete);
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<ChannelFilter>('all');
  const connected = useConnectedPlatforms();

  // Members are walked only when the rooms or the user change, never on a keystroke or chip click.
  const facts = useMemo(() => roomFacts(rooms, membersOf, userId), [rooms, userId]);
  const view = useMemo(() => listView(rooms, facts, search, filter), [rooms, facts, search, filter]);
  const rows = useMemo(() => listRows(view.sections), [view.sections]);

  const select = useCallback(
    (roomId: string) => {
      if (onSelect) onSelect(roomId);
      else useAppStore.getState().setActiveRoom(roomId);
      if (isNarrowWindow()) useAppStore.getState().setSidebarOpen(false);
      // The opened conversation's composer takes the focus, so that a keyboard user can write at once.
      focusAfterRender('#vm-content .vm-composer textarea', () => useAppStore.getState().activeRoomId === roomId);
    },
    [onSelect],
  );

  const remove = useCallback(
    (roomId: string) => {
      if (!window.confirm(translate('chat.deleteRoomConfirm'))) return;
      deleteRoom(roomId).then(
        () => {
          // The entry itself goes when the sync rebuilds the list; an open pane must close now.
          const store = useAppStore.getState();
          if (store.activeRoomId === roomId) store.setActiveRoom(null);
        },
        (error) => console.error('[Velmora] Failed to delete room:', error),
      );
    },
    [],
  );

  const scrollRef = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: (index) => (rows[index].kind === 'heading' ? HEADING_HEIGHT : ROW_HEIGHT),
    getItemKey: (index) => {
      const row = rows[index];
      return row.kind === 'heading' ? `section:${row.section.id}` : row.room.roomId;
    },
    overscan: 6,
  });

  const now = Date.now();
  // No catalogue carries this key; the Dutch default shows in every language.
  const moreLabel = t('common.more', { defaultValue: 'Meer' });

  return (
    <nav className="vm-list" aria-label={t('chat.title')}>
      <header className="vm-list-header">
        <div className="vm-list-title-row">
          <h1 className="vm-list-title">{t('chat.title')}</h1>
          <div className="vm-list-actions">
            <button type="button" className="vm-round-button" title={t('chat.directMessage')} aria-label={t('chat.directMessage')} onClick={onOpenDirectChat}>
              <PencilSquareIcon size={18} />
            </button>
            <button type="button" className="vm-round-button" title={t('chat.externalContact')} aria-label={t('chat.externalContact')} onClick={onOpenExternalContact}>
              <LinkIcon size={18} />
            </button>
            <button type="button" className="vm-round-button" title={t('chat.newGroup')} aria-label={t('chat.newGroup')} onClick={onOpenNewGroup}>
              <PeopleIcon size={18} />
            </button>
          </div>
        </div>
        <label className="vm-list-search">
          <MagnifierIcon size={16} />
          <input type="search" aria-label={t('common.search')} placeholder={t('common.search')} value={search} onChange={(e) => setSearch(e.target.value)} />
        </label>
      </header>
      {connected.size > 0 && <ChannelChips connected={connected} counts={view.counts} filter={filter} onFilter={setFilter} />}
      {/* The rooms still coming: search, sections and counts cover only those already here. */}
      {!listComplete && syncState !== 'starting' && (
        <p className="vm-list-loading" role="status">
          <span className="vm-spinner" />
          {t('chat.loadingConversations')}
        </p>
      )}
      <div className="vm-list-scroll" ref={scrollRef} onKeyDown={(event) => moveFocusWithArrows(event, '.vm-item-main')}>
        {rows.length === 0 ? (
          <ListEmpty
            noConversations={view.visible.length === 0}
            search={search}
            filter={filter}
            syncState={syncState}
            onOpenDirectChat={onOpenDirectChat}
            onOpenExternalContact={onOpenExternalContact}
          />
        ) : (
          <div className="vm-list-rows" style={{ height: virtualizer.getTotalSize() }}>
            {virtualizer.getVirtualItems().map((item) => {
              const row = rows[item.index];
              return (
                <div key={item.key} className="vm-list-row" style={{ height: item.size, transform: `translateY(${item.start}px)` }}>
                  {row.kind === 'heading' ? (
                    <h2 className="vm-section-heading">{t(row.section.titleKey)}</h2>
                  ) : (
                    <ConversationItem
                      room={row.room}
                      active={row.room.roomId === activeRoomId}
                      presence={row.section === 'direct' ? presenceOf(facts.partners.get(row.room.roomId), presence) : undefined}
                      time={relativeTime(row.room.lastMessageTime, now)}
                      moreLabel={moreLabel}
                      onSelect={select}
                      onDelete={remove}
                    />
                  )}
                </div>
              );
            })}
          </div>
        )}
      </div>
    </nav>
  );
}

function presenceOf(partner: string | undefined, presence: Readonly<Record<string, string>>): string | undefined {
  return partner !== undefined && Object.hasOwn(presence, partner) ? presence[partner] : undefined;
}
