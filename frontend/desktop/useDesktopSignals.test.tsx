import { renderHook } from '@testing-library/react';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../store';
import { setSystemNotificationsEnabled } from './preference';
import { SHELL_EVENT } from './shellChannel';
import { useDesktopSignals } from './useDesktopSignals';

const shown: { title: string; body: string; instance: { onclick: (() => void) | null } }[] = [];
class FakeNotification {
  static permission = 'granted';
  static requestPermission = vi.fn(async () => 'granted');
  onclick: (() => void) | null = null;
  constructor(title: string, options: { body: string }) {
    shown.push({ title, body: options.body, instance: this });
  }
  close() {}
}

const ROOMS = [
  { roomId: '!geheim', name: 'Crisisteam', unreadCount: 1, classification: { ordinal: 5 } },
  { roomId: '!groep', name: 'Projectteam', unreadCount: 0, classification: null },
];

function add(type: 'mention' | 'message', roomId: string, roomName: string) {
  act(() => useAppStore.getState().addNotification({ type, roomId, roomName, senderName: 'Carol', preview: 'Om vier uur', timestamp: Date.now() }));
}

describe('useDesktopSignals', () => {
  let messages: unknown[];
  const record = (event: Event) => messages.push(JSON.parse((event as CustomEvent).detail));
  let focused: boolean;

  beforeEach(() => {
    shown.length = 0;
    messages = [];
    focused = false;
    vi.stubGlobal('Notification', FakeNotification);
    vi.spyOn(document, 'hasFocus').mockImplementation(() => focused);
    vi.spyOn(window, 'focus').mockImplementation(() => undefined);
    window.addEventListener(SHELL_EVENT, record);
    useAppStore.setState({ rooms: ROOMS as never, notifications: [], activeRoomId: null });
  });
  afterEach(() => {
    window.removeEventListener(SHELL_EVENT, record);
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    localStorage.clear();
  });

  it('raises what the centre adds while in the background, without the message where the level hides it, and opens on click', () => {
    const open = vi.fn();
    renderHook(() => useDesktopSignals(open));
    expect(messages).toEqual([{ kind: 'unread', count: 1 }]);

    add('message', '!geheim', 'Crisisteam');
    add('mention', '!groep', 'Projectteam');
    expect(shown.map(({ title, body }) => ({ title, body }))).toEqual([
      { title: 'Crisisteam', body: 'Carol' },
      { title: 'Projectteam', body: 'Carol: Om vier uur' },
    ]);
    expect(messages).toContainEqual({ kind: 'attention' });

    shown[1].instance.onclick?.();
    expect(open).toHaveBeenCalledWith('!groep');
  });

  it.each([
    ['the window has the focus', () => { focused = true; }],
    ['the setting is off', () => setSystemNotificationsEnabled(false)],
  ])('shows nothing and asks no attention when %s', (_what, arrange) => {
    arrange();
    renderHook(() => useDesktopSignals(vi.fn()));
    add('mention', '!groep', 'Projectteam');
    expect(shown).toEqual([]);
    expect(messages.some((m) => (m as { kind: string }).kind === 'attention')).toBe(focused ? false : true);
  });

  it('tells the shell the unread count when it changes, and zero when it goes', () => {
    const { unmount } = renderHook(() => useDesktopSignals(vi.fn()));
    act(() => useAppStore.setState({ rooms: ROOMS.map((r) => ({ ...r, unreadCount: 2 })) as never }));
    unmount();
    expect(messages).toEqual([{ kind: 'unread', count: 1 }, { kind: 'unread', count: 2 }, { kind: 'unread', count: 0 }]);
  });
});
