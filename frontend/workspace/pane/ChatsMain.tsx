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

/** The `chats` tab's main area: the header above the pane, the empty state, or the placeholder. */
export function ChatsMain({ narrow, header, onOpenDirectChat, onOpenNewGroup, onOpenExternalContact }: ChatsMainProps) {
  const hasRooms = useAppStore((s) => s.rooms.length > 0);
  const activeRoomId = useAppStore((s) => s.activeRoomId);
  // The list can show before the client has taken in the first sync (and so the rooms themselves).
  const roomsComing = useAppStore((s) => s.syncState === 'starting');

  // No conversations at all wins over a stale active id.
  let body = null;
  if (!hasRooms) body = <EmptyState onOpenDirectChat={onOpenDirectChat} onOpenNewGroup={onOpenNewGroup} onOpenExternalContact={onOpenExternalContact} />;
  else if (activeRoomId !== null) body = roomsComing ? <PaneLoading /> : <ConversationPane key={activeRoomId} roomId={activeRoomId} />;
  else if (!narrow) body = <Placeholder />;

  return (
    <div className="vm-chats-main">
      <RoomHeader {...header} />
      {body}
    </div>
  );
}
