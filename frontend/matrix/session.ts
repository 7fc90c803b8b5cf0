// Starting, paging and ending the Matrix session of the current client.
import { Filter, type MatrixClient, type RoomNameState } from 'matrix-js-sdk';
import { forgetChatSession } from '../auth/session';
import { config } from '../app/config';
import { useAppStore } from '../store';
import { log, logWarning, matrixClient } from './client';
import { listFromFirstSync } from './firstSyncList';
import { prefetchBridgeRooms } from './roomList';
import { followSideSync } from './sideSync';
import { conversationSlidingSync, followOpenRoom, offersSlidingSync } from './slidingSync';

// Events per room in the first sync: the list needs only the last one (its preview and order;
// unread counts come from the server). The rest of a room's state arrives as state, not as
// timeline events, which the client builds and dispatches far more cheaply: on an account of
// thousands of rooms every timeline event costs time and memory at every sign-in. An opened
// conversation pages in older history as soon as its top is in view.
const INITIAL_SYNC_LIMIT = 1;

// Room state nothing here reads (who may join, whether guests may, which history new members see),
// left out of every sync: three of the seven or eight state events of a typical room, each an
// object the client would build at sign-in and keep for the whole session. Changes to them still
// arrive as timeline events.
export const UNUSED_ROOM_STATE = ['m.room.join_rules', 'm.room.guest_access', 'm.room.history_visibility'];

const syncFilter = (userId: string | null) => Filter.fromJson(userId, '', { room: { state: { not_types: UNUSED_ROOM_STATE } } });

/**
 * The client calls a room without name, alias or other members "Empty room"; the conversation
 * list needs that case blank so that it can show its own Dutch name instead.
 */
export function roomNameWithoutEnglishFallback(_roomId: string, state: RoomNameState): string | null {
  return state.type === 0 /* RoomNameType.EmptyRoom */ ? '' : null;
}

/**
 * Starts the client's sync: sliding sync where the homeserver offers it (the list's first screen at
 * once, then the rest; presence and unread counts from a side sync), classic sync elsewhere.
 * Members are lazy-loaded either way: a room's first sync carries only the member events of its
 * timeline's senders, the user's own and, for a room without a name, those of the members who
 * name it. A group of hundreds costs the same at sign-in as a chat of two; the whole list comes
 * when something needs it (loadRoomMembers).
 */
export async function startSync(): Promise<void> {
  const client = matrixClient();
  if (!client) throw new Error('Matrix client not initialized');
  log('Starting sync...');
  client.roomNameGenerator ??= roomNameWithoutEnglishFallback;
  // Until the first answer is in, the list says it is loading instead of "no conversations": on a
  // large account or a busy homeserver that answer takes seconds.
  useAppStore.getState().setSyncState('starting');
  prefetchBridgeRooms();
  try {
    // The side sync's first answer costs the homeserver as much as a classic first sync: it waits
    // until the list holds the whole account, so as not to delay it.
    const slidingSync = (await offersSlidingSync(client))
      ? conversationSlidingSync(client, () => void followSideSync(client))
      : undefined;
    log(slidingSync ? 'Sliding sync' : 'Classic sync');
    if (!slidingSync) listFromFirstSync(client);
    await client.startClient({
      initialSyncLimit: INITIAL_SYNC_LIMIT,
      filter: syncFilter(client.getUserId()),
      lazyLoadMembers: true,
      slidingSync,
    });
    if (slidingSync) followOpenRoom(client, slidingSync);
  } catch (error) {
    useAppStore.getState().setSyncState('error');
    throw error;
  }
}

export function getCurrentUserId(): string | null {
  return matrixClient()?.getUserId() ?? null;
}

export function getServerName(): string {
  return config.serverName;
}

/** Pages one screen of older history into the live timeline; true while older history remains. */
export async function loadOlderMessages(roomId: string, pageSize = 50): Promise<boolean> {
  const client = matrixClient();
  const room = client?.getRoom(roomId);
  if (!client || !room) return false;
  try {
    await client.scrollback(room, pageSize);
    return room.oldState.paginationToken !== null;
  } catch (error) {
    logWarning('scrollback failed:', error);
    return false;
  }
}

export async function logoutMatrix(): Promise<void> {
  const client: MatrixClient | null = matrixClient();
  if (client) {
    try {
      client.stopClient();
      await client.logout();
    } catch {
      // The device may stay registered; signing out of the app goes on regardless.
    }
  }
  forgetChatSession();
  log('Logged out');
}
