// The page the list benchmark drives in Chromium: the real conversation list over a store holding a
// generated set of rooms, and, as the baseline, the same rows drawn without virtualisation.
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { useMemo, useState } from 'react';
import '../../frontend/theme';
import '../../frontend/workspace/workspace.css';
import { useAppStore } from '../../frontend/store';
import type { RoomSummary } from '../../frontend/matrix/types';
import { ConversationList } from '../../frontend/workspace/list/ConversationList';
import { ConversationItem } from '../../frontend/workspace/list/ConversationItem';
import { listRows, listView, relativeTime, roomFacts } from '../../frontend/workspace/conversationList';

const WORDS = ['Project', 'Team', 'Overleg', 'Beleid', 'Crisis', 'Planning', 'Juridisch', 'Inkoop', 'Analyse', 'Regio'];

function generateRooms(count: number): RoomSummary[] {
  const now = Date.now();
  return Array.from({ length: count }, (_, i) => ({
    roomId: `!room${i}:velmora.local`,
    name: `${WORDS[i % WORDS.length]} ${WORDS[(i * 7) % WORDS.length]} ${i}`,
    isDirect: i % 4 === 0,
    classification:
      i % 5 === 0
        ? {
            roomId: `!room${i}:velmora.local`, level: 'dv', levelCode: 'dv', ordinal: 2, levelLabel: 'Departementaal vertrouwelijk',
            color: '#D97706', federationAllowed: false, archiveRequired: false, retentionDays: 365, setByUserId: '@a:velmora.local',
            updatedAt: '2026-01-01T00:00:00.000Z',
          }
        : null,
    lastMessage: `Bericht ${i}: zie de bijlage voor de agenda van morgen`,
    lastMessageTime: new Date(now - i * 97_000),
    unreadCount: i % 9 === 0 ? i % 7 : 0,
    memberCount: 3,
    isArchived: false,
    activeCall: null,
    nextMeeting: null,
  }));
}

const noop = () => undefined;

/** The baseline: every row drawn, as a list without virtualisation would. */
function PlainList() {
  const rooms = useAppStore((s) => s.rooms);
  const [search, setSearch] = useState('');
  const facts = useMemo(() => roomFacts(rooms, () => [], null), [rooms]);
  const rows = listRows(listView(rooms, facts, search, 'all').sections);
  const now = Date.now();
  return (
    <div style={{ display: 'flex', flexDirection: 'column', width: '100%' }}>
      <input type="search" value={search} onChange={(e) => setSearch(e.target.value)} />
      <div style={{ overflowY: 'auto', flex: 1 }}>
        {rows.map((row) =>
          row.kind === 'heading' ? (
            <h2 key={row.section.id}>{row.section.id}</h2>
          ) : (
            <ConversationItem key={row.room.roomId} room={row.room} active={false} presence={undefined}
              time={relativeTime(row.room.lastMessageTime, now)} moreLabel="Meer" onSelect={noop} onDelete={noop} />
          ),
        )}
      </div>
    </div>
  );
}

let root: Root | null = null;

/** Render plus style and layout, since that is what the user waits for. */
function settle(): void {
  void document.body.offsetHeight;
}

function mount(variant: 'virtual' | 'plain', count: number): number {
  root?.unmount();
  useAppStore.setState({ rooms: generateRooms(count), userId: '@me:velmora.local', activeRoomId: null });
  root = createRoot(document.getElementById('root')!);
  const start = performance.now();
  flushSync(() =>
    root!.render(variant === 'virtual' ? <ConversationList onOpenDirectChat={noop} onOpenExternalContact={noop} onOpenNewGroup={noop} /> : <PlainList />),
  );
  settle();
  return performance.now() - start;
}

const valueSetter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;

/** One keystroke in the search box: React handles input events synchronously. */
function type(text: string): number {
  const input = document.querySelector<HTMLInputElement>('input[type="search"]')!;
  const start = performance.now();
  valueSetter.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
  settle();
  return performance.now() - start;
}

Object.assign(window, { listBench: { mount, type, rows: () => document.querySelectorAll('.vm-item').length } });
