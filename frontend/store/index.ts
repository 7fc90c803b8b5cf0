import { create } from 'zustand';
import type { CatalogLevel } from '../classification/types';
import type { IncomingCall } from '../calls/types';
import type { RoomSummary } from '../matrix/types';

export type Theme = 'light' | 'dark';
/** `starting`: the client's sync has been started and its first answer has not come yet. */
export type SyncState = 'stopped' | 'starting' | 'syncing' | 'error';

export interface Notification {
  id: string;
  type: 'mention' | 'message';
  roomId: string;
  roomName: string;
  senderName: string;
  preview: string;
  /** Milliseconds since the Unix epoch. */
  timestamp: number;
  seen: boolean;
}

export type NewNotification = Omit<Notification, 'id' | 'seen'>;

export interface AppState {
  isLoggedIn: boolean;
  userId: string | null;
  rooms: RoomSummary[];
  activeRoomId: string | null;
  typingUsers: Record<string, string[]>;
  presence: Record<string, string>;
  catalogLevels: CatalogLevel[];
  sidebarOpen: boolean;
  theme: Theme;
  incomingCall: IncomingCall | null;
  syncState: SyncState;
  /** False while the sync is still bringing the account's rooms in steps: `rooms` holds only the most recent. */
  listComplete: boolean;
  notifications: Notification[];

  setLoggedIn(userId: string): void;
  setLoggedOut(): void;
  setRooms(rooms: RoomSummary[]): void;
  setActiveRoom(roomId: string | null): void;
  updateRoom(roomId: string, changes: Partial<RoomSummary>): void;
  setTypingUsers(roomId: string, names: string[]): void;
  setPresence(userId: string, presence: string): void;
  setCatalogLevels(levels: CatalogLevel[]): void;
  setSidebarOpen(open: boolean): void;
  toggleTheme(): void;
  setIncomingCall(call: IncomingCall | null): void;
  setSyncState(state: SyncState): void;
  setListComplete(complete: boolean): void;
  addNotification(notification: NewNotification): void;
  markNotificationSeen(id: string): void;
  clearNotifications(): void;
}

export const THEME_STORAGE_KEY = 'velmora_theme';
export const NARROW_WIDTH = 768;
const NOTIFICATION_LIMIT = 50;
const NOTIFICATION_DEDUP_MS = 10_000;

/** The stored theme; anything but exactly "light" or "dark" (or unreadable storage) is light. */
export function storedTheme(): Theme {
  let value: string | null = null;
  try {
    value = localStorage.getItem(THEME_STORAGE_KEY);
  } catch {
    // Storage can be disabled by the web view; the default look applies.
  }
  return value === 'dark' ? 'dark' : 'light';
}

export function applyTheme(theme: Theme): void {
  document.documentElement.setAttribute('data-theme', theme);
}

function notificationId(now: number): string {
  return `${now}-${Math.random().toString(36).slice(2)}`;
}

function initialFields() {
  return {
    isLoggedIn: false,
    userId: null,
    rooms: [],
    activeRoomId: null,
    typingUsers: {},
    presence: {},
    catalogLevels: [],
    sidebarOpen: window.innerWidth >= NARROW_WIDTH,
    theme: storedTheme(),
    incomingCall: null,
    syncState: 'stopped' as SyncState,
    listComplete: true,
    notifications: [],
  };
}

export function createAppStore() {
  return create<AppState>()((set) => ({
    ...initialFields(),

    setLoggedIn: (userId) => set({ isLoggedIn: true, userId }),
    setLoggedOut: () => set({ isLoggedIn: false, userId: null, rooms: [], activeRoomId: null, catalogLevels: [], listComplete: true }),
    setRooms: (rooms) => set({ rooms }),
    setActiveRoom: (activeRoomId) => set({ activeRoomId }),
    updateRoom: (roomId, changes) =>
      set((state) => ({ rooms: state.rooms.map((room) => (room.roomId === roomId ? { ...room, ...changes } : room)) })),
    setTypingUsers: (roomId, names) => set((state) => ({ typingUsers: { ...state.typingUsers, [roomId]: names } })),
    setPresence: (userId, value) => set((state) => ({ presence: { ...state.presence, [userId]: value } })),
    setCatalogLevels: (catalogLevels) => set({ catalogLevels }),
    setSidebarOpen: (sidebarOpen) => set({ sidebarOpen }),
    toggleTheme: () =>
      set((state) => {
        const theme: Theme = state.theme === 'dark' ? 'light' : 'dark';
        localStorage.setItem(THEME_STORAGE_KEY, theme);
        applyTheme(theme);
        return { theme };
      }),
    setIncomingCall: (incomingCall) => set({ incomingCall }),
    setSyncState: (syncState) => set({ syncState }),
    // Called with every sliding sync answer: an unchanged value wakes no subscriber.
    setListComplete: (listComplete) => set((state) => (state.listComplete === listComplete ? state : { listComplete })),
    addNotification: (notification) =>
      set((state) => {
        const now = Date.now();
        const duplicate = state.notifications.some(
          (held) =>
            held.roomId === notification.roomId &&
            held.type === notification.type &&
            now - held.timestamp < NOTIFICATION_DEDUP_MS,
        );
        // Returning the same state object notifies no subscriber.
        if (duplicate) return state;
        const added: Notification = { ...notification, id: notificationId(now), seen: false };
        return { notifications: [added, ...state.notifications].slice(0, NOTIFICATION_LIMIT) };
      }),
    markNotificationSeen: (id) =>
      set((state) => ({ notifications: state.notifications.map((n) => (n.id === id ? { ...n, seen: true } : n)) })),
    clearNotifications: () => set({ notifications: [] }),
  }));
}

/** The one store of the document. */
export const useAppStore = createAppStore();

// The palette must be right on the first frame, before any view renders.
applyTheme(storedTheme());

/** The catalogue level with this code, compared without regard to letter case. */
export function findCatalogLevel(code: string): CatalogLevel | undefined {
  const wanted = code.toLowerCase();
  return useAppStore.getState().catalogLevels.find((level) => level.code.toLowerCase() === wanted);
}
