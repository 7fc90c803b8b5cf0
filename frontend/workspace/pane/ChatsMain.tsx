import { useRef } from 'react';
import { RoomHeader, type RoomHeaderProps } from '../../classification';
import { useAppStore } from '../../store';
import { ConversationPane } from './ConversationPane';
import { EmptyState, PaneLoading, Placeholder } from './EmptyState';

export interface ChatsMainProps {
  narrow: boolean;
  header: RoomHeaderProps;
  onOpenDirectChat(): void;
  onOpenNewGroup(): void;
  onOpenExternalContact(): void;
}

/**
 * Whether the conversation `roomId` may open: the list can show before the client has taken in its
 * first sync, and with it the rooms themselves. A conversation already open stays open through a new
 * client's first sync (after a token renewal), so that nothing typed in it is lost.
 */
function usePaneReady(roomId: string | null): boolean {
  const starting = useAppStore((s) => s.syncState === 'starting');
  const opened = useRef<string | null>(null);
  if (roomId !== null && !starting) opened.current = roomId;
  return roomId !== null && opened.current === roomId;
}

/** The `chats` tab's main area: the header above the pane, the empty state, or the placeholder. */
export function ChatsMain({ narrow, header, onOpenDirectChat, onOpenNewGroup, onOpenExternalContact }: ChatsMainProps) {
  const hasRooms = useAppStore((s) => s.rooms.length > 0);
  const activeRoomId = useAppStore((s) => s.activeRoomId);
  const paneReady = usePaneReady(activeRoomId);

  // No conversations at all wins over a stale active id.
  let body = null;
  if (!hasRooms) body = <EmptyState onOpenDirectChat={onOpenDirectChat} onOpenNewGroup={onOpenNewGroup} onOpenExternalContact={onOpenExternalContact} />;
  else if (activeRoomId !== null) body = paneReady ? <ConversationPane key={activeRoomId} roomId={activeRoomId} /> : <PaneLoading />;
  else if (!narrow) body = <Placeholder />;

  return (
    <div className="vm-chats-main">
      <RoomHeader {...header} />
      {body}
    </div>
  );
}
