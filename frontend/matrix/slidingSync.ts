// Simplified sliding sync, where the homeserver offers it (Synapse does). The classic first sync
// answers with every room of the account at once, which on an account of thousands of rooms keeps
// the list empty for many seconds; here the first answer carries the most recent screenful and
// the list then grows to the whole account in a few larger steps, each answered at once.
import { ConnectionError, EventType as SdkEventType, SlidingSyncEvent, type MatrixClient } from 'matrix-js-sdk';
import {
  MSC3575_STATE_KEY_LAZY,
  MSC3575_STATE_KEY_ME,
  MSC3575_WILDCARD,
  SlidingSync,
  SlidingSyncState,
  type MSC3575List,
  type MSC3575RoomData,
  type MSC3575SlidingSyncResponse,
} from 'matrix-js-sdk/lib/sliding-sync';
import { useAppStore } from '../store';
import { EventType } from './eventTypes';
import { logDebug, logWarning } from './client';
import { countUnreadUntilReported } from './unreadCount';

export const CONVERSATIONS_LIST = 'conversations';

/** The rooms of the first answer: more than a list shows on the tallest screen. */
export const FIRST_SCREEN = 20;

/** Each step asks for this many times the rooms already held, so 2,000 rooms take four steps. */
const GROWTH_FACTOR = 5;

const LONG_POLL_MS = 30_000;

/**
 * Events per answer for the open conversation, which the user reads as they come: more than can
 * arrive between two answers, so that its timeline never has a gap to start afresh from.
 */
export const OPEN_ROOM_TIMELINE = 20;

// The room state the list, the conversation and the room panel read. Members are lazy: the user's
// own and those of the timeline's senders; a chat's partner comes with the room as its hero, the
// whole member list when the room panel asks for it.
const REQUIRED_STATE: string[][] = [
  [SdkEventType.RoomCreate, ''],
  [SdkEventType.RoomName, ''],
  [SdkEventType.RoomTopic, ''],
  [SdkEventType.RoomAvatar, ''],
  [SdkEventType.RoomCanonicalAlias, ''],
  [SdkEventType.RoomPowerLevels, ''],
  [SdkEventType.RoomEncryption, ''],
  [SdkEventType.RoomTombstone, ''],
  [EventType.Classification, ''],
  [EventType.Call, ''],
  [EventType.Meeting, MSC3575_WILDCARD],
  [SdkEventType.RoomMember, MSC3575_STATE_KEY_ME],
  [SdkEventType.RoomMember, MSC3575_STATE_KEY_LAZY],
];

/** The one list: every room of the account, most recent first, with its last event. */
function conversationList(rangeEnd: number): MSC3575List {
  return {
    ranges: [[0, rangeEnd]],
    sort: ['by_recency'],
    timeline_limit: 1,
    required_state: REQUIRED_STATE,
  };
}

/**
 * The end of the next range, or null while the list already covers the account: a range of
 * `end + 1` rooms grows to `GROWTH_FACTOR` times that, and no further than the account.
 */
export function nextRangeEnd(end: number, count: number): number | null {
  if (count <= end + 1) return null;
  return Math.min(count - 1, (end + 1) * GROWTH_FACTOR - 1);
}

/**
 * Whether the homeserver serves sliding sync: one request without lists, which a server that does
 * answers at once. Any failure means classic sync, which every homeserver serves.
 */
export async function offersSlidingSync(client: MatrixClient): Promise<boolean> {
  try {
    await client.slidingSync({ lists: {}, timeout: 0, clientTimeout: LONG_POLL_MS });
    return true;
  } catch {
    return false;
  }
}

/**
 * A sliding sync of the conversation list for `client.startClient({ slidingSync })`; `onWholeList`
 * runs once, when the list first holds every room of the account.
 */
export function conversationSlidingSync(client: MatrixClient, onWholeList: () => void): SlidingSync {
  let end = FIRST_SCREEN - 1;
  let whole = false;
  const openRoom = { timeline_limit: OPEN_ROOM_TIMELINE, required_state: REQUIRED_STATE };
  const sync = new SlidingSync(client.baseUrl, new Map([[CONVERSATIONS_LIST, conversationList(end)]]), openRoom, client, LONG_POLL_MS);
  countUnreadUntilReported(client);
  reportUnreachableHomeserver(client);
  // Registered before the client's own handler, so it runs first.
  sync.on(SlidingSyncEvent.RoomData, (roomId: string, data: MSC3575RoomData) => {
    // Synapse answers 0 for every room's counts; the side sync brings the real ones.
    delete data.notification_count;
    delete data.highlight_count;
    startAfterGap(client, roomId, data);
  });
  sync.on(SlidingSyncEvent.Lifecycle, (state: SlidingSyncState, response: MSC3575SlidingSyncResponse | null) => {
    if (state !== SlidingSyncState.Complete || !response) return;
    const count = response.lists[CONVERSATIONS_LIST]?.count;
    const next = typeof count === 'number' ? nextRangeEnd(end, count) : null;
    if (next === null) {
      if (!whole) onWholeList();
      whole = true;
      useAppStore.getState().setListComplete(true);
      return;
    }
    useAppStore.getState().setListComplete(false);
    logDebug(`Conversation list: rooms 0–${next} of ${count}`);
    end = next;
    sync.setListRanges(CONVERSATIONS_LIST, [[0, end]]);
  });
  return sync;
}

/**
 * The SDK's sliding sync retries a request that did not reach the homeserver every five seconds
 * without reporting it, so the sync state would read "syncing" all the while. It reads "error" from
 * the first such failure until the next answer, which the SDK reports as syncing again.
 */
function reportUnreachableHomeserver(client: MatrixClient): void {
  const request = client.slidingSync.bind(client);
  let unreachable = false;
  client.slidingSync = async (...args: Parameters<MatrixClient['slidingSync']>) => {
    try {
      const response = await request(...args);
      unreachable = false;
      return response;
    } catch (error) {
      if (error instanceof ConnectionError && client.clientRunning) {
        if (!unreachable) logWarning('Network error — the sliding sync retries every 5 s');
        unreachable = true;
        useAppStore.getState().setSyncState('error');
      }
      throw error;
    }
  };
}

/**
 * A room's answer carries at most its newest event. When more came since the last answer the
 * server says so (`limited`), and the events between are missing: the room starts a new live
 * timeline from there, which pages back through the gap like any history, instead of showing the
 * newest event straight after the ones before the gap.
 */
function startAfterGap(client: MatrixClient, roomId: string, data: MSC3575RoomData & { unstable_expanded_timeline?: boolean }): void {
  // An expanded timeline (the room just opened) is the newest events again, more of them: no gap.
  if (!data.limited || data.initial || data.unstable_expanded_timeline) return;
  const room = client.getRoom(roomId);
  if (!room || room.getLiveTimeline().getEvents().length === 0) return;
  room.resetLiveTimeline(data.prev_batch ?? null, null);
}

/** Subscribes to the open conversation, with its longer timeline, for as long as the started client runs. */
export function followOpenRoom(client: MatrixClient, sync: SlidingSync): void {
  const subscribe = (roomId: string | null) => sync.modifyRoomSubscriptions(new Set(roomId ? [roomId] : []));
  subscribe(useAppStore.getState().activeRoomId);
  const stop = useAppStore.subscribe((state, previous) => {
    if (!client.clientRunning) return stop();
    if (state.activeRoomId !== previous.activeRoomId) subscribe(state.activeRoomId);
  });
}
