// The conversation list in the store: kept up to date from the client, at most once per burst,
// rebuilding only the summaries of the rooms that changed.
import type { MatrixClient, Room } from 'matrix-js-sdk';
import { listBridgeRooms, listBridges, type BridgeRoom } from '../api';
import { useAppStore } from '../store';
import { Membership } from './eventTypes';
import { logDebug, logError, matrixClient } from './client';
import { takeRoomChanges } from './roomChanges';
import { buildRoomSummary, summaryContext } from './roomSummary';
import type { RoomSummary } from './types';

export const BRIDGE_CACHE_LIFETIME_MS = 30_000;

let bridgeRooms: BridgeRoom[] = [];
let bridgeRoomsFetchedAt: number | null = null;
let bridgeFetch: Promise<BridgeRoom[]> | null = null;
// A fetch started ahead of a client's first list (prefetchBridgeRooms): the first rebuild waits for it
// while it runs, as it would for a fetch of its own.
let bridgePrefetch: Promise<BridgeRoom[]> | null = null;

async function fetchBridgeRooms(): Promise<BridgeRoom[]> {
  try {
    const fetched: BridgeRoom[] = [];
    for (const bridge of await listBridges()) {
      if (bridge.status === 'Active') fetched.push(...(await listBridgeRooms(bridge.id)));
    }
    bridgeRooms = fetched;
    bridgeRoomsFetchedAt = Date.now();
  } catch {
    // Bridges are an extra: the list is rebuilt without fresh bridge data.
  }
  return bridgeRooms;
}

/**
 * The backend's bridge rooms, fetched at most once per 30 s. A failed fetch keeps the previous
 * list and leaves the fetch time alone, so the next rebuild tries again. Rebuilds that overlap a
 * fetch share it instead of asking the backend again.
 */
export function bridgeRoomCache(): Promise<BridgeRoom[]> {
  const fresh = freshBridgeRooms();
  if (fresh) return Promise.resolve(fresh);
  bridgeFetch ??= fetchBridgeRooms().finally(() => {
    bridgeFetch = null;
  });
  return bridgeFetch;
}

function freshBridgeRooms(): BridgeRoom[] | null {
  const fresh = bridgeRoomsFetchedAt !== null && Date.now() - bridgeRoomsFetchedAt < BRIDGE_CACHE_LIFETIME_MS;
  return fresh ? bridgeRooms : null;
}

/** Starts fetching the bridge rooms for a client's first list, before the homeserver and the page get busy with its first sync. */
export function prefetchBridgeRooms(): void {
  void bridgeRoomCache();
  bridgePrefetch = bridgeFetch;
}

/** Makes the next list rebuild fetch the bridge rooms again (after a new external conversation). */
export function invalidateBridgeRoomCache(): void {
  bridgeRoomsFetchedAt = null;
  bridgePrefetch = null;
  // A fetch already under way may predate the change; the next rebuild must not join it.
  bridgeFetch = null;
}

/** For tests: forgets the cached list too, and the summaries of the last build. */
export function clearBridgeRoomCache(): void {
  built.client = null;
  built.summaries = new Map();
  built.bridged = null;
  built.stored = null;
  bridgePrefetch = null;
  bridgeRooms = [];
  bridgeRoomsFetchedAt = null;
  bridgeFetch = null;
}

function bridgeInfoOf(bridged: BridgeRoom): NonNullable<RoomSummary['bridgeInfo']> {
  return {
    bridgeId: bridged.bridgeId,
    externalPlatform: bridged.externalPlatform,
    externalContactId: bridged.externalContactId,
    externalDisplayName: bridged.externalDisplayName ?? null,
  };
}

function sameBridgeInfo(a: RoomSummary['bridgeInfo'], b: RoomSummary['bridgeInfo']): boolean {
  return (
    a === b ||
    (a !== undefined &&
      b !== undefined &&
      a.bridgeId === b.bridgeId &&
      a.externalPlatform === b.externalPlatform &&
      a.externalContactId === b.externalContactId &&
      a.externalDisplayName === b.externalDisplayName)
  );
}

/** The summary with the bridge info `rooms` give it: the same object when nothing changes. */
function withBridgeInfo(summary: RoomSummary, byRoomId: Map<string, BridgeRoom>): RoomSummary {
  const bridged = byRoomId.get(summary.roomId);
  const info = bridged ? bridgeInfoOf(bridged) : undefined;
  if (sameBridgeInfo(summary.bridgeInfo, info)) return summary;
  const changed = { ...summary };
  if (info) changed.bridgeInfo = info;
  else delete changed.bridgeInfo;
  return changed;
}

function bridgeRoomsById(rooms: BridgeRoom[]): Map<string, BridgeRoom> {
  const byRoomId = new Map<string, BridgeRoom>();
  // A later entry for the same room replaces an earlier one.
  for (const room of rooms) byRoomId.set(room.roomId, room);
  return byRoomId;
}

// The summaries of the last build, per joined room, kept so that a rebuild reads only the rooms
// the client reported as changed. A summary is never changed in place: a changed room gets a new
// object, so that the views can tell rows apart by identity.
interface BuiltList {
  client: MatrixClient | null;
  summaries: Map<string, RoomSummary>;
  bridged: BridgeRoom[] | null;
  stored: RoomSummary[] | null;
}

const built: BuiltList = { client: null, summaries: new Map(), bridged: null, stored: null };

/** Joined rooms only, newest activity first; rooms without activity go last in the client's order. */
function orderedSummaries(client: MatrixClient, summaries: Map<string, RoomSummary>): RoomSummary[] {
  const inClientOrder: RoomSummary[] = [];
  for (const room of client.getRooms()) {
    const summary = summaries.get(room.roomId);
    if (summary) inClientOrder.push(summary);
  }
  return newestFirst(inClientOrder);
}

function newestFirst(summaries: RoomSummary[]): RoomSummary[] {
  const entries = summaries.map((summary) => ({ summary, time: summary.lastMessageTime?.getTime() ?? 0 }));
  // Array.prototype.sort is stable, which keeps the given order among equal times.
  entries.sort((a, b) => b.time - a.time);
  return entries.map((entry) => entry.summary);
}

/**
 * Brings the kept summaries up to date with `client` and returns the ordered list, or null when
 * nothing in it changed. Reads every joined room on the first build for a client and after a change
 * that every summary depends on (m.direct); otherwise only the rooms reported as changed, and the
 * rooms with a next meeting (which one is next moves with the clock).
 */
function updateRoomList(client: MatrixClient, bridged: BridgeRoom[]): RoomSummary[] | null {
  const changes = takeRoomChanges(client);
  const whole = changes.all || built.client !== client;
  const context = summaryContext(client);
  const byRoomId = bridgeRoomsById(bridged);
  let changed = whole;
  const rebuild = (room: Room) => {
    const summary = withBridgeInfo(buildRoomSummary(room, context), byRoomId);
    built.summaries.set(room.roomId, summary);
  };

  if (whole) {
    built.client = client;
    built.summaries = new Map();
    const all = client.getRooms();
    let joined = 0;
    for (const room of all) {
      if (room.getMyMembership() !== Membership.Join) continue;
      joined += 1;
      rebuild(room);
    }
    logDebug(`Rooms: ${all.length} total, ${joined} joined`);
  } else {
    for (const summary of built.summaries.values()) if (summary.nextMeeting) changes.rooms.add(summary.roomId);
    for (const roomId of changes.rooms) {
      const room = client.getRoom(roomId);
      const before = built.summaries.get(roomId);
      if (room?.getMyMembership() === Membership.Join) {
        rebuild(room);
        if (!before || !sameSummary(before, built.summaries.get(roomId)!)) changed = true;
        else built.summaries.set(roomId, before);
      } else if (before) {
        built.summaries.delete(roomId);
        changed = true;
      }
    }
    if (bridged !== built.bridged) {
      for (const [roomId, summary] of built.summaries) {
        const updated = withBridgeInfo(summary, byRoomId);
        if (updated === summary) continue;
        built.summaries.set(roomId, updated);
        changed = true;
      }
    }
  }
  built.bridged = bridged;
  if (!changed && built.stored) return null;
  built.stored = orderedSummaries(client, built.summaries);
  return built.stored;
}

/** Two summaries of one room that show the same: a rebuild that finds no difference stores nothing. */
function sameSummary(a: RoomSummary, b: RoomSummary): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/** Joined rooms only, newest activity first, read whole from the client (no bridge info). */
export function buildRoomList(): RoomSummary[] {
  const client = matrixClient();
  if (!client) return [];
  const context = summaryContext(client);
  const summaries = new Map<string, RoomSummary>();
  for (const room of client.getRooms()) {
    if (room.getMyMembership() === Membership.Join) summaries.set(room.roomId, buildRoomSummary(room, context));
  }
  return orderedSummaries(client, summaries);
}

// Clients whose first sync has completed: from then on the list may be rebuilt from them in any
// sync state, also while a later sync fails (error, reconnecting, catching up). A client that has
// not completed its first sync holds few or no rooms yet, and a list built from it would be blank.
const synced = new WeakSet<MatrixClient>();

/** Called when a sync of `client` succeeded (the listener does so before anything else). */
export function noteSyncSucceeded(client: MatrixClient): void {
  synced.add(client);
}

function listClient(): MatrixClient | null {
  const client = matrixClient();
  if (!client) return null;
  if (client.isInitialSyncComplete()) synced.add(client);
  return synced.has(client) ? client : null;
}

/**
 * Stores the list read from the first sync's answer (`summaries`, joined rooms in the answer's order,
 * which is the order the client keeps them in) while `client` has not yet built its own: the client's
 * first list replaces it, and one built already is never replaced by it. True when it is stored at
 * once; otherwise it waits for the bridge rooms, since it must show what the client's list will.
 */
export function showFirstSyncList(client: MatrixClient, summaries: RoomSummary[]): boolean {
  const store = (bridged: BridgeRoom[]) => {
    if (matrixClient() !== client || synced.has(client) || client.isInitialSyncComplete()) return false;
    const byRoomId = bridgeRoomsById(bridged);
    useAppStore.getState().setRooms(newestFirst(summaries.map((summary) => withBridgeInfo(summary, byRoomId))));
    return true;
  };
  const fresh = freshBridgeRooms();
  if (fresh) return store(fresh);
  void bridgeRoomCache().then((bridged) => {
    // The client's own list did not wait for this fetch: a rebuild brings the bridge rooms in.
    if (!store(bridged) && matrixClient() === client) return refreshRoomList();
  });
  return false;
}

export async function refreshRoomList(): Promise<void> {
  if (!listClient()) return;
  // A fetch another rebuild started is not waited for: a backend that answers late (or never) must
  // not hold the list. That rebuild stores its list with the fresh bridge rooms once they arrive;
  // until then the list uses the rooms fetched before.
  // The first rebuild after prefetchBridgeRooms waits for that fetch while it runs.
  const prefetch = bridgePrefetch;
  bridgePrefetch = null;
  let bridged: BridgeRoom[];
  if (prefetch && prefetch === bridgeFetch) bridged = await prefetch;
  else bridged = bridgeFetch ? bridgeRooms : await bridgeRoomCache();
  const client = listClient();
  if (!client) return;
  // This rebuild reads everything the client holds now, so a debounced one still pending for
  // earlier reports has nothing left to add: a sync costs one rebuild instead of two.
  cancelRoomListRefresh();
  const rooms = updateRoomList(client, bridged);
  if (rooms) useAppStore.getState().setRooms(rooms);
}

export const ROOM_LIST_DEBOUNCE_MS = 150;
let refreshTimer: ReturnType<typeof setTimeout> | null = null;
let refreshDueAt = 0;

function runDueRefresh(): void {
  const wait = refreshDueAt - Date.now();
  if (wait > 0) {
    // More requests came while the timer ran: wait out the rest from the last of them.
    refreshTimer = setTimeout(runDueRefresh, wait);
    return;
  }
  refreshTimer = null;
  refreshRoomList().catch((error) => logError('Room list refresh failed:', error));
}

/**
 * The rebuild runs 150 ms after the last request, so a burst of client reports costs one rebuild.
 * A request only moves the due time: the one timer is set again when it runs out early, instead
 * of being cleared and set for every event of the burst.
 */
export function scheduleRoomListRefresh(): void {
  refreshDueAt = Date.now() + ROOM_LIST_DEBOUNCE_MS;
  refreshTimer ??= setTimeout(runDueRefresh, ROOM_LIST_DEBOUNCE_MS);
}

export function cancelRoomListRefresh(): void {
  if (refreshTimer !== null) clearTimeout(refreshTimer);
  refreshTimer = null;
}
