// The conversation list in the store: rebuilt whole from the client, at most once per burst.
import { listBridgeRooms, listBridges, type BridgeRoom } from '../api';
import { useAppStore } from '../store';
import { Membership } from './eventTypes';
import { log, logError, matrixClient } from './client';
import { buildRoomSummary, summaryContext } from './roomSummary';
import type { RoomSummary } from './types';

export const BRIDGE_CACHE_LIFETIME_MS = 30_000;

let bridgeRooms: BridgeRoom[] = [];
let bridgeRoomsFetchedAt: number | null = null;
let bridgeFetch: Promise<BridgeRoom[]> | null = null;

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
  if (bridgeRoomsFetchedAt !== null && Date.now() - bridgeRoomsFetchedAt < BRIDGE_CACHE_LIFETIME_MS) {
    return Promise.resolve(bridgeRooms);
  }
  bridgeFetch ??= fetchBridgeRooms().finally(() => {
    bridgeFetch = null;
  });
  return bridgeFetch;
}

/** Makes the next list rebuild fetch the bridge rooms again (after a new external conversation). */
export function invalidateBridgeRoomCache(): void {
  bridgeRoomsFetchedAt = null;
  // A fetch already under way may predate the change; the next rebuild must not join it.
  bridgeFetch = null;
}

/** For tests: forgets the cached list too. */
export function clearBridgeRoomCache(): void {
  bridgeRooms = [];
  bridgeRoomsFetchedAt = null;
  bridgeFetch = null;
}

function attachBridgeInfo(summaries: RoomSummary[], rooms: BridgeRoom[]): void {
  if (rooms.length === 0) return;
  const byRoomId = new Map<string, BridgeRoom>();
  // A later entry for the same room replaces an earlier one.
  for (const room of rooms) byRoomId.set(room.roomId, room);
  for (const summary of summaries) {
    const bridged = byRoomId.get(summary.roomId);
    if (!bridged) continue;
    summary.bridgeInfo = {
      bridgeId: bridged.bridgeId,
      externalPlatform: bridged.externalPlatform,
      externalContactId: bridged.externalContactId,
      externalDisplayName: bridged.externalDisplayName ?? null,
    };
  }
}

/** Joined rooms only, newest activity first; rooms without activity go last in the client's order. */
export function buildRoomList(): RoomSummary[] {
  const client = matrixClient();
  if (!client) return [];
  const all = client.getRooms();
  const joined = all.filter((room) => room.getMyMembership() === Membership.Join);
  log(`Rooms: ${all.length} total, ${joined.length} joined`);
  const context = summaryContext(client);
  const entries = joined.map((room) => {
    const summary = buildRoomSummary(room, context);
    return { summary, time: summary.lastMessageTime?.getTime() ?? 0 };
  });
  // Array.prototype.sort is stable, which keeps the client's order among equal times.
  entries.sort((a, b) => b.time - a.time);
  return entries.map((entry) => entry.summary);
}

export async function refreshRoomList(): Promise<void> {
  // A client that has not finished its first sync holds few or no rooms yet; rebuilding from it
  // would blank the list for a moment after every token renewal.
  if (!matrixClient()?.isInitialSyncComplete()) return;
  // Bridge rooms first, summaries after: a rebuild that waited for the backend still stores what
  // the client holds now, so an overlapping rebuild that finishes later never stores older data.
  const bridged = await bridgeRoomCache();
  if (!matrixClient()?.isInitialSyncComplete()) return;
  // This rebuild reads everything the client holds now, so a debounced one still pending for
  // earlier reports has nothing left to add: a sync costs one rebuild instead of two.
  cancelRoomListRefresh();
  const summaries = buildRoomList();
  attachBridgeInfo(summaries, bridged);
  useAppStore.getState().setRooms(summaries);
}

export const ROOM_LIST_DEBOUNCE_MS = 150;
let refreshTimer: ReturnType<typeof setTimeout> | null = null;

/** Every call restarts the 150 ms timer, so a burst of client reports costs one rebuild. */
export function scheduleRoomListRefresh(): void {
  if (refreshTimer !== null) clearTimeout(refreshTimer);
  refreshTimer = setTimeout(() => {
    refreshTimer = null;
    refreshRoomList().catch((error) => logError('Room list refresh failed:', error));
  }, ROOM_LIST_DEBOUNCE_MS);
}

export function cancelRoomListRefresh(): void {
  if (refreshTimer !== null) clearTimeout(refreshTimer);
  refreshTimer = null;
}
