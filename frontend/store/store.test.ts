import type { RoomSummary } from '../matrix/types';
import { createAppStore, findCatalogLevel, useAppStore, type NewNotification } from './index';

const T0 = 1_700_000_000_000;

function message(roomId: string, timestamp: number, type: NewNotification['type'] = 'message'): NewNotification {
  return { type, roomId, roomName: 'Overleg', senderName: 'Bob', preview: 'hoi', timestamp };
}

function room(roomId: string, name: string): RoomSummary {
  return {
    roomId, name, isDirect: false, classification: null, unreadCount: 0, memberCount: 2,
    isArchived: false, activeCall: null, nextMeeting: null,
  };
}

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

describe('addNotification', () => {
  it.each([
    // second notification's offset (ms) and type, and whether it is kept
    [9_900, 'message', false],
    [10_000, 'message', true],
    [100, 'mention', true],
  ] as const)('a second one %d ms later of type %s is kept: %s', (offset, type, kept) => {
    vi.useFakeTimers({ now: T0 + offset });
    const store = createAppStore();
    store.getState().addNotification(message('!a', T0));
    store.getState().addNotification(message('!a', T0 + offset, type));
    expect(store.getState().notifications).toHaveLength(kept ? 2 : 1);
  });

  it('compares with the stored entry’s own timestamp, over read entries too, and notifies nobody on a drop', () => {
    vi.useFakeTimers({ now: T0 });
    const store = createAppStore();
    // An entry whose event is 20 s old is no obstacle even though it was just added...
    store.getState().addNotification(message('!a', T0 - 20_000));
    store.getState().addNotification(message('!a', T0));
    expect(store.getState().notifications).toHaveLength(2);
    // ...but a fresh one is, even after it has been read.
    const [newest] = store.getState().notifications;
    store.getState().markNotificationSeen(newest.id);
    const listener = vi.fn();
    store.subscribe(listener);
    store.getState().addNotification(message('!a', T0));
    expect(store.getState().notifications).toHaveLength(2);
    expect(listener).not.toHaveBeenCalled();
  });

  it('keeps the newest 50, newest first, each with its own id and unseen', () => {
    const store = createAppStore();
    vi.useFakeTimers();
    for (let i = 0; i < 51; i++) {
      vi.setSystemTime(T0 + i);
      store.getState().addNotification(message(`!room${i}`, T0 + i));
    }
    const list = store.getState().notifications;
    expect(list).toHaveLength(50);
    expect(list[0].roomId).toBe('!room50');
    expect(list.at(-1)!.roomId).toBe('!room1');
    expect(new Set(list.map((n) => n.id)).size).toBe(50);
    expect(list[0].id).toMatch(new RegExp(`^${T0 + 50}-[0-9a-z]+$`));
    expect(list.every((n) => n.seen === false)).toBe(true);
  });
});

describe('sign-out and room updates', () => {
  it('setLoggedOut clears the user, rooms, selection and catalogue but keeps everything else', () => {
    const store = createAppStore();
    const s = store.getState();
    s.setLoggedIn('@alice:velmora.local');
    s.setRooms([room('!a', 'A')]);
    s.setActiveRoom('!a');
    s.setCatalogLevels([{ code: 'PUBLIC', label: 'Openbaar', color: '#00aa00', ordinal: 0, isActive: true, archivingRequired: false, federationAllowed: true, retentionDays: 30 }]);
    s.setTypingUsers('!a', ['Bob']);
    s.setPresence('@bob:velmora.local', 'online');
    s.setSyncState('syncing');
    s.setIncomingCall({ roomId: '!b', roomName: 'B' });
    s.setSidebarOpen(false);
    s.setListComplete(false);
    s.addNotification(message('!a', Date.now()));
    const before = store.getState();
    s.setLoggedOut();
    const after = store.getState();
    expect(after).toMatchObject({ isLoggedIn: false, userId: null, rooms: [], activeRoomId: null, catalogLevels: [], listComplete: true });
    for (const field of ['typingUsers', 'presence', 'syncState', 'incomingCall', 'sidebarOpen', 'theme', 'notifications'] as const) {
      expect(after[field]).toBe(before[field]);
    }
  });

  it('setListComplete notifies only when the value changes (the sliding sync sets it with every answer)', () => {
    const store = createAppStore();
    const listener = vi.fn();
    store.subscribe(listener);
    store.getState().setListComplete(true);
    expect(listener).not.toHaveBeenCalled();
    store.getState().setListComplete(false);
    store.getState().setListComplete(false);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(store.getState().listComplete).toBe(false);
  });

  it('updateRoom merges into the matching room only and always yields a new list', () => {
    const store = createAppStore();
    const other = room('!b', 'B');
    store.getState().setRooms([room('!a', 'A'), other]);
    store.getState().updateRoom('!a', { unreadCount: 3 });
    expect(store.getState().rooms[0]).toMatchObject({ name: 'A', unreadCount: 3 });
    expect(store.getState().rooms[1]).toBe(other);
    const list = store.getState().rooms;
    store.getState().updateRoom('!missing', { name: 'X' });
    expect(store.getState().rooms).not.toBe(list);
    expect(store.getState().rooms).toEqual(list);
  });
});

describe('theme and layout at creation', () => {
  it.each([
    ['dark', 'dark'],
    ['light', 'light'],
    ['Dark', 'light'],
    [null, 'light'],
  ])('stored theme %s starts as %s', (stored, expected) => {
    if (stored !== null) localStorage.setItem('velmora_theme', stored);
    expect(createAppStore().getState().theme).toBe(expected);
  });

  it('toggleTheme stores the new theme and sets it on the document', () => {
    const store = createAppStore();
    store.getState().toggleTheme();
    expect(store.getState().theme).toBe('dark');
    expect(localStorage.getItem('velmora_theme')).toBe('dark');
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    store.getState().toggleTheme();
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
  });

  it.each([
    [767, false],
    [768, true],
  ])('a window %d px wide starts with the sidebar open: %s, and does not follow resizes', (width, open) => {
    vi.stubGlobal('innerWidth', width);
    const store = createAppStore();
    expect(store.getState().sidebarOpen).toBe(open);
    vi.stubGlobal('innerWidth', 2000);
    window.dispatchEvent(new Event('resize'));
    expect(store.getState().sidebarOpen).toBe(open);
    vi.unstubAllGlobals();
  });
});

it('findCatalogLevel compares codes without regard to letter case', () => {
  const level = { code: 'Confidential', label: 'Vertrouwelijk', color: '#aa0000', ordinal: 3, isActive: true, archivingRequired: true, federationAllowed: false, retentionDays: 365 };
  useAppStore.getState().setCatalogLevels([level]);
  expect(findCatalogLevel('CONFIDENTIAL')).toBe(level);
  expect(findCatalogLevel('secret')).toBeUndefined();
  useAppStore.getState().setLoggedOut();
});

it('puts the stored theme on the document as soon as the module is evaluated', async () => {
  localStorage.setItem('velmora_theme', 'dark');
  document.documentElement.removeAttribute('data-theme');
  vi.resetModules();
  const { useAppStore: fresh } = await import('./index');
  expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  expect(fresh.getState().theme).toBe('dark');
});
