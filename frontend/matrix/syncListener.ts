// The one binding between the Matrix client's reports and the store. Bound to the current client
// while the user is signed in; after a token renewal it follows the replacement client.
import {
  ClientEvent,
  RoomEvent,
  RoomMemberEvent,
  RoomStateEvent,
  SyncState,
  UserEvent,
  type MatrixClient,
  type MatrixEvent,
  type Room,
  type RoomMember,
  type SyncStateData,
  type User,
} from 'matrix-js-sdk';
import { setApiToken, requestMatrixToken } from '../api';
import { createChatSession } from '../auth/session';
import { getFreshAccessToken } from '../auth/identityProvider';
import { useAppStore } from '../store';
import { Membership } from './eventTypes';
import { log, logDebug, logError, logWarning, matrixClient } from './client';
import { applyCallState, applyPresence, applyTyping, notifyForTimelineEvent } from './activity';
import { cancelRoomListRefresh, noteSyncSucceeded, refreshRoomList, scheduleRoomListRefresh } from './roomList';
import { retryDelayMs } from './retry';
import { startSync } from './session';

/** Network failures since the last good sync that are retried after 1, 2, 4, 8 and 16 s. */
export const MAX_NETWORK_RETRIES = 5;

/** Joins every room the own user is invited to; with `roomIds`, looks at those rooms only. */
export async function autoJoinInvites(client: MatrixClient | null = matrixClient(), roomIds?: Iterable<string>): Promise<void> {
  if (!client) return;
  const rooms = roomIds ? [...roomIds].map((roomId) => client.getRoom(roomId)) : client.getRooms();
  for (const room of rooms) {
    if (room?.getMyMembership() !== Membership.Invite) continue;
    log('Auto-joining invite:', room.roomId, room.name);
    try {
      await client.joinRoom(room.roomId);
    } catch (error) {
      logWarning('Failed to auto-join', room.roomId, error);
    }
  }
}

interface ListenerState {
  active: boolean;
  client: MatrixClient | null;
  networkRetries: number;
  renewing: boolean;
  retryTimers: Set<ReturnType<typeof setTimeout>>;
  /**
   * Rooms that may have become invitations since the last sweep (new rooms, own membership
   * changes); null: every room, as for the first sweep of a client.
   */
  inviteCandidates: Set<string> | null;
}

const listener: ListenerState = {
  active: false,
  client: null,
  networkRetries: 0,
  renewing: false,
  retryTimers: new Set(),
  inviteCandidates: null,
};

/**
 * The sweep after a successful sync: the whole client once, then only the rooms that changed. A room
 * still an invitation afterwards (a join that failed or has not come back yet) is looked at again by
 * the next sweep, as every sweep used to look at every room.
 */
async function sweepInvites(): Promise<void> {
  const client = listener.client;
  const candidates = listener.inviteCandidates;
  listener.inviteCandidates = new Set();
  await autoJoinInvites(client, candidates ?? undefined);
  if (!client || client !== listener.client) return;
  const swept = candidates ? [...candidates].map((roomId) => client.getRoom(roomId)) : client.getRooms();
  for (const room of swept) {
    if (room?.getMyMembership() === Membership.Invite) listener.inviteCandidates?.add(room.roomId);
  }
}

function syncErrorOf(data: SyncStateData | undefined): { code?: string; message: string } {
  const error = data?.error as (Error & { errcode?: string; data?: { error?: string } }) | undefined;
  return {
    code: error?.errcode || undefined,
    message: error?.message || error?.data?.error || 'Unknown sync error',
  };
}

async function onSyncState(state: SyncState, _previous: SyncState | null, data?: SyncStateData): Promise<void> {
  log('Sync state:', state);
  const store = useAppStore.getState();
  if (state === SyncState.Prepared || state === SyncState.Syncing) {
    store.setSyncState('syncing');
    listener.networkRetries = 0;
    if (listener.client) noteSyncSucceeded(listener.client);
    await sweepInvites();
    await refreshRoomList();
    return;
  }
  if (state !== SyncState.Error) return;

  const { code, message } = syncErrorOf(data);
  logError(`Sync error: ${code ?? 'NETWORK'} — ${message}`);
  if (code === 'M_UNKNOWN_TOKEN' && !listener.renewing) {
    await renewSession();
  } else if (code === undefined && listener.networkRetries < MAX_NETWORK_RETRIES) {
    listener.networkRetries += 1;
    const retry = listener.networkRetries;
    const delay = retryDelayMs(retry);
    logWarning(`Network error — retry ${retry}/${MAX_NETWORK_RETRIES} in ${delay}ms`);
    store.setSyncState('error');
    const timer = setTimeout(() => {
      listener.retryTimers.delete(timer);
      const client = matrixClient();
      if (!client) return;
      log('Retrying sync...');
      // Skips the client's own, slower back-off.
      client.retryImmediately();
    }, delay);
    listener.retryTimers.add(timer);
  } else {
    store.setSyncState('error');
  }
}

/** One renewal at a time: a second rejected token while one runs only shows the error state. */
async function renewSession(): Promise<void> {
  listener.renewing = true;
  useAppStore.getState().setSyncState('error');
  logWarning('M_UNKNOWN_TOKEN — refreshing Matrix token via Keycloak');
  try {
    // Without a token the identity provider's sign-in page is already on its way.
    const token = await getFreshAccessToken();
    if (!token) throw new Error('No identity-provider token');
    setApiToken(token);
    const session = await requestMatrixToken(token);
    matrixClient()?.stopClient();
    const client = createChatSession(session.userId, session.accessToken, session.deviceId);
    // A listener ended while the renewal ran (sign-out) must not come back to life.
    if (listener.active) bind(client);
    useAppStore.getState().setLoggedIn(session.userId);
    await startSync();
    log('Matrix token auto-refreshed successfully');
  } catch (error) {
    logError('Auto-refresh failed:', error);
  } finally {
    listener.renewing = false;
  }
}

// Handlers as named constants so that exactly these can be removed from a client again.
const handlers = {
  sync: (state: SyncState, previous: SyncState | null, data?: SyncStateData) => {
    onSyncState(state, previous, data).catch((error) => logError('Sync state handling failed:', error));
  },
  room: (room: Room) => {
    logDebug('Room event — updating room list');
    listener.inviteCandidates?.add(room.roomId);
    scheduleRoomListRefresh();
  },
  timeline: (event: MatrixEvent, room: Room | undefined) => {
    if (listener.client) notifyForTimelineEvent(listener.client, event, room);
    scheduleRoomListRefresh();
  },
  stateEvent: (event: MatrixEvent) => {
    if (listener.client) applyCallState(listener.client, event);
    scheduleRoomListRefresh();
  },
  membership: (_event: MatrixEvent, member: RoomMember) => {
    logDebug('Membership event:', member.userId, member.membership);
    const client = listener.client;
    if (client && member.userId === client.getUserId()) listener.inviteCandidates?.add(member.roomId);
    if (client && member.userId === client.getUserId() && member.membership === Membership.Invite) {
      log('Auto-joining new invite:', member.roomId);
      client.joinRoom(member.roomId).catch((error) => logWarning('Failed to auto-join:', error));
    }
    scheduleRoomListRefresh();
  },
  typing: (event: MatrixEvent, member: RoomMember) => {
    if (listener.client) applyTyping(listener.client, event, member);
  },
  presence: (event: MatrixEvent | undefined, user: User) => applyPresence(event, user),
  receipt: (_event: MatrixEvent, _room: Room) => scheduleRoomListRefresh(),
};

// Which client report goes to which handler; bound and unbound as one set.
const bindings: Array<[string, (...args: never[]) => void]> = [
  [ClientEvent.Sync, handlers.sync],
  [ClientEvent.Room, handlers.room],
  [RoomEvent.Timeline, handlers.timeline],
  [RoomStateEvent.Events, handlers.stateEvent],
  [RoomMemberEvent.Membership, handlers.membership],
  [RoomMemberEvent.Typing, handlers.typing],
  [UserEvent.Presence, handlers.presence],
  [RoomEvent.Receipt, handlers.receipt],
];

// The client's emitter is typed per event; the table above pairs them correctly by construction.
type LooseEmitter = { on(event: string, handler: unknown): void; off(event: string, handler: unknown): void };

function unbind(): void {
  const client = listener.client as unknown as LooseEmitter | null;
  if (!client) return;
  for (const [event, handler] of bindings) client.off(event, handler);
  listener.client = null;
}

function bind(client: MatrixClient): void {
  unbind();
  listener.client = client;
  listener.inviteCandidates = null;
  for (const [event, handler] of bindings) (client as unknown as LooseEmitter).on(event, handler);
}

/** Binds the listener to the current client; the returned function ends it. */
export function startSyncListener(): () => void {
  stopSyncListener();
  listener.active = true;
  const client = matrixClient();
  if (client) bind(client);
  return stopSyncListener;
}

export function stopSyncListener(): void {
  listener.active = false;
  unbind();
  cancelRoomListRefresh();
  for (const timer of listener.retryTimers) clearTimeout(timer);
  listener.retryTimers.clear();
  listener.networkRetries = 0;
}
