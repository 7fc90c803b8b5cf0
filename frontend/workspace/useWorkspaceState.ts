// The workspace root's own state: the active tab, the dialog flags, the selection gate with its pending
// prompt and accepted set, and the call session slot. All of it lives as long as the workspace is mounted.
import { focusAfterRender } from '../a11y';
import { useCallback, useRef, useState } from 'react';
import type { CallSlot } from '../calls/types';
import { useAppStore } from '../store';
import { isNarrowWindow } from './layout';
import { gateSelection, type AcceptancePrompt } from './selectionGate';

export type WorkspaceTab = 'chats' | 'security' | 'settings';

export type DialogName =
  | 'newGroup'
  | 'directChat'
  | 'externalContact'
  | 'invite'
  | 'roomInfo'
  | 'classificationChange'
  | 'meetingSchedule';

export type DialogFlags = Record<DialogName, boolean>;

const ALL_CLOSED: DialogFlags = {
  newGroup: false,
  directChat: false,
  externalContact: false,
  invite: false,
  roomInfo: false,
  classificationChange: false,
  meetingSchedule: false,
};

function closeSidebarWhenNarrow() {
  if (isNarrowWindow()) useAppStore.getState().setSidebarOpen(false);
}

export function useWorkspaceState() {
  const [tab, setTab] = useState<WorkspaceTab>('chats');
  const [dialogs, setDialogs] = useState<DialogFlags>(ALL_CLOSED);
  const [prompt, setPrompt] = useState<AcceptancePrompt | null>(null);
  const accepted = useRef(new Set<string>());
  const [call, setCall] = useState<CallSlot>({ session: null, loading: false, error: null });

  const openDialog = useCallback((name: DialogName) => setDialogs((d) => ({ ...d, [name]: true })), []);
  const closeDialog = useCallback((name: DialogName) => setDialogs((d) => ({ ...d, [name]: false })), []);

  /** The conversation selection gate, used by the list and by accepting an incoming call. */
  const select = useCallback((roomId: string | null): boolean => {
    const store = useAppStore.getState();
    const outcome = gateSelection(roomId, store.rooms, accepted.current);
    if (outcome.kind === 'prompt') {
      setPrompt(outcome.prompt);
      return false;
    }
    store.setActiveRoom(outcome.kind === 'open' ? outcome.roomId : null);
    return true;
  }, []);

  const acceptPrompt = useCallback(() => {
    if (!prompt) return;
    accepted.current.add(prompt.roomId);
    useAppStore.getState().setActiveRoom(prompt.roomId);
    closeSidebarWhenNarrow();
    setPrompt(null);
    const roomId = prompt.roomId;
    focusAfterRender('#vm-content .vm-composer textarea', () => useAppStore.getState().activeRoomId === roomId);
  }, [prompt]);

  const declinePrompt = useCallback(() => setPrompt(null), []);

  /** A room made or reused by a creation dialog: opened without the gate. */
  const openCreated = useCallback((roomId: string) => {
    useAppStore.getState().setActiveRoom(roomId);
    closeSidebarWhenNarrow();
  }, []);

  /** A room chosen in the notification centre: opened without the gate. */
  const openFromNotification = useCallback((roomId: string) => useAppStore.getState().setActiveRoom(roomId), []);

  const changeTab = useCallback((next: WorkspaceTab) => {
    setTab(next);
    if (next === 'chats') useAppStore.getState().setActiveRoom(null);
  }, []);

  const goToSettings = useCallback(() => setTab('settings'), []);

  return {
    tab,
    dialogs,
    prompt,
    call,
    setCall,
    openDialog,
    closeDialog,
    select,
    acceptPrompt,
    declinePrompt,
    openCreated,
    openFromNotification,
    changeTab,
    goToSettings,
  };
}

export type WorkspaceState = ReturnType<typeof useWorkspaceState>;
