import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EventTimeline } from 'matrix-js-sdk';
import { useAppStore } from '../store';
import { json, member, message, stateEvent, type RecordedRequest } from './testing/fakeHomeserver';
import { ALICE, BOB, CAROL, signedIn, type TestSession } from './testing/session';
import { startSyncListener, stopSyncListener } from './syncListener';
import { clearBridgeRoomCache } from './roomList';
import { CONVERSATIONS_LIST, FIRST_SCREEN, nextRangeEnd, OPEN_ROOM_TIMELINE } from './slidingSync';
import { SIDE_SYNC_FILTER } from './sideSync';

describe('how far the conversation list reaches next', () => {
  it.each([
    { end: 19, count: 6, next: null },
    { end: 19, count: 20, next: null },
    { end: 19, count: 21, next: 20 },
    { end: 19, count: 2000, next: 99 },
    { end: 99, count: 2000, next: 499 },
    { end: 499, count: 2000, next: 1999 },
    { end: 1999, count: 2000, next: null },
    { end: 1999, count: 2001, next: 2000 },
  ])('rooms 0–$end held, $count in the account → $next', ({ end, count, next }) => {
    expect(nextRangeEnd(end, count)).toBe(next);
  });
});

const SLIDING_SYNC = /\/org\.matrix\.simplified_msc3575\/sync$/;
const TEAM = '!team:velmora.local';
const CHAT = '!chat:velmora.local';
const LATER = '!later:velmora.local';

/** A request that does not reach the homeserver, as a fetch fails when the connection is refused. */
const UNREACHABLE = Symbol('unreachable');

/** The homeserver's sliding sync: answers the probe at once, queues the rest as a long poll would. */
class SlidingSyncServer {
  readonly requests: RecordedRequest[] = [];
  private queue: Array<object | typeof UNREACHABLE> = [];
  private waiters: Array<() => void> = [];
  private position = 0;

  push(answer: { count: number; rooms: object; extensions?: object } | typeof UNREACHABLE): void {
    this.queue.push(answer);
    this.waiters.splice(0).forEach((wake) => wake());
  }

  readonly respond = async (request: RecordedRequest): Promise<Response> => {
    const body = request.body as { lists?: Record<string, unknown> };
    if (Object.keys(body.lists ?? {}).length === 0) return json({ pos: 'probe', lists: {}, rooms: {} });
    this.requests.push(request);
    while (this.queue.length === 0) {
      await new Promise<void>((wake, fail) => {
        this.waiters.push(wake);
        request.signal?.addEventListener('abort', () => fail(new DOMException('aborted', 'AbortError')), { once: true });
      });
    }
    const answer = this.queue.shift();
    if (answer === UNREACHABLE) throw new TypeError('Failed to fetch');
    const { count, rooms, extensions = {} } = answer as { count: number; rooms: object; extensions?: object };
    this.position += 1;
    return json({ pos: String(this.position), lists: { [CONVERSATIONS_LIST]: { count } }, rooms, extensions });
  };

  /** What the last request asked of room subscriptions. */
  lastSubscriptions(): { room_subscriptions?: Record<string, { timeline_limit: number }>; unsubscribe_rooms?: string[] } {
    return this.requests.at(-1)!.body as never;
  }

  rangesAsked(): unknown[] {
    return this.requests.map((r) => (r.body as { lists: Record<string, { ranges?: unknown }> }).lists[CONVERSATIONS_LIST].ranges);
  }
}

/** The user's own read receipt on `eventId`, as the receipts extension carries it. */
const ownReceipt = (eventId: string) => ({ type: 'm.receipt', content: { [eventId]: { 'm.read': { [ALICE]: { ts: 1 } } } } });

const newRoom = <Event extends object>(state: object[], timeline: Event[], extra: object = {}) => ({
  initial: true,
  required_state: state,
  timeline,
  limited: true,
  prev_batch: 'p0',
  notification_count: 0,
  ...extra,
});

/** A named room's first answer, the own membership in its state. */
const namedRoom = (name: string, body: string, extra: object = {}, sender = BOB) =>
  newRoom([stateEvent('m.room.name', '', { name }), member(ALICE, 'join', 'Alice')], [message(body, { sender })], { name, ...extra });

let session: TestSession;
let sliding: SlidingSyncServer;

beforeEach(() => {
  clearBridgeRoomCache();
  useAppStore.setState({ rooms: [], presence: {}, syncState: 'stopped', activeRoomId: null, listComplete: true });
  vi.spyOn(console, 'info').mockImplementation(() => {});
  sliding = new SlidingSyncServer();
});

afterEach(() => {
  stopSyncListener();
  session?.end();
  vi.restoreAllMocks();
});

/** Signed in against the sliding sync server; with `pushRules`, those are the user's rules. */
async function signedInWithSlidingSync(pushRules?: object) {
  session = await signedIn({}, {
    beforeSync: (server) => {
      server.on('POST', SLIDING_SYNC, sliding.respond);
      if (pushRules) server.on('GET', /\/pushrules\/$/, pushRules);
      server.on('GET', /^\/api\/bridges$/, []);
      startSyncListener();
    },
  });
}

const listed = () => useAppStore.getState().rooms.map((room) => room.name).sort();
const unread = () => Object.fromEntries(useAppStore.getState().rooms.map((room) => [room.name, room.unreadCount]));
/** A room's counts as the side sync's answer carries them. */
const counts = (notification_count: number) => ({ unread_notifications: { notification_count, highlight_count: 0 } });

describe('sliding sync', () => {
  it('shows the first screen, then grows the list to the whole account; then presence comes from the side sync', async () => {
    sliding.push({
      count: 45,
      rooms: {
        [TEAM]: newRoom(
          [stateEvent('m.room.name', '', { name: 'Team' }), member(ALICE, 'join', 'Alice')],
          [message('Welkom', { sender: BOB })],
          { name: 'Team', joined_count: 3 },
        ),
        // A chat whose partner has not written lately: only the own member event, the partner as hero.
        [CHAT]: newRoom([member(ALICE, 'join', 'Alice')], [message('Tot morgen', { sender: ALICE })], {
          joined_count: 2,
          heroes: [{ user_id: BOB, displayname: 'Bob' }],
        }),
      },
    });
    await signedInWithSlidingSync();
    await vi.waitFor(() => expect(listed()).toEqual(['Bob', 'Team']));
    expect(useAppStore.getState()).toMatchObject({ syncState: 'syncing', listComplete: false });
    // The side sync waits for the whole list: its first answer is as costly as a classic one.
    expect(session.server.requestsTo('GET', /\/v3\/sync$/)).toEqual([]);

    sliding.push({ count: 45, rooms: { [LATER]: namedRoom('Later', 'Oud') } });
    await vi.waitFor(() => expect(listed()).toEqual(['Bob', 'Later', 'Team']));
    expect(useAppStore.getState().listComplete).toBe(true);
    expect(sliding.rangesAsked().slice(0, 2)).toEqual([[[0, FIRST_SCREEN - 1]], [[0, 44]]]);

    await vi.waitFor(() => expect(session.server.requestsTo('GET', /\/v3\/sync$/).length).toBeGreaterThan(0));
    const sideSyncs = session.server.requestsTo('GET', /\/v3\/sync$/);
    for (const request of sideSyncs) expect(JSON.parse(request.url.searchParams.get('filter')!)).toEqual(SIDE_SYNC_FILTER);
    session.server.pushSync({ presence: { events: [{ type: 'm.presence', sender: CAROL, content: { presence: 'online', user_id: CAROL } }] } });
    await vi.waitFor(() => expect(useAppStore.getState().presence).toEqual({ [CAROL]: 'online' }));
  });

  it('takes the unread counts from the side sync, also for a room that comes later, and not the sliding sync\'s zeros', async () => {
    sliding.push({ count: 2, rooms: { [TEAM]: namedRoom('Team', 'een') } });
    await signedInWithSlidingSync();
    await vi.waitFor(() => expect(unread()).toEqual({ Team: 0 }));

    session.server.pushSync({ rooms: { join: { [TEAM]: counts(3), [LATER]: counts(5) } } });
    await vi.waitFor(() => expect(unread()).toEqual({ Team: 3 }));
    sliding.push({ count: 2, rooms: {
      [TEAM]: { required_state: [], timeline: [message('twee')], notification_count: 0, highlight_count: 0 },
      [LATER]: namedRoom('Later', 'oud', { notification_count: 0 }),
    } });
    await vi.waitFor(() => expect(unread()).toEqual({ Team: 3, Later: 5 }));
    session.server.pushSync({ rooms: { join: { [TEAM]: counts(0) } } });
    await vi.waitFor(() => expect(unread()).toEqual({ Team: 0, Later: 5 }));
  });

  it('counts the unread messages it holds until the side sync reports a room\'s count', async () => {
    const MUTED = '!muted:velmora.local';
    // The homeserver's rules for messages, and a room the user muted.
    const pushRules = { global: {
      underride: [{ rule_id: '.m.rule.message', default: true, enabled: true, conditions: [{ kind: 'event_match', key: 'type', pattern: 'm.room.message' }], actions: ['notify'] }],
      room: [{ rule_id: MUTED, default: false, enabled: true, actions: ['dont_notify'] }],
    } };
    const later = namedRoom('Later', 'gelezen');
    sliding.push({ count: 4, rooms: {
      [TEAM]: namedRoom('Team', 'een'),
      [CHAT]: namedRoom('Chat', 'mijn eigen', {}, ALICE),
      [MUTED]: namedRoom('Stil', 'gedempt'),
      [LATER]: later,
    }, extensions: { receipts: { rooms: { [LATER]: ownReceipt(later.timeline[0].event_id) } } } });
    await signedInWithSlidingSync(pushRules);
    await vi.waitFor(() => expect(unread()).toEqual({ Team: 1, Chat: 0, Stil: 0, Later: 0 }));

    const twee = message('twee');
    sliding.push({ count: 4, rooms: { [TEAM]: { required_state: [], timeline: [twee] } } });
    await vi.waitFor(() => expect(unread()).toMatchObject({ Team: 2 }));
    sliding.push({ count: 4, rooms: {}, extensions: { receipts: { rooms: { [TEAM]: ownReceipt(twee.event_id) } } } });
    await vi.waitFor(() => expect(unread()).toMatchObject({ Team: 0 }));

    // Once the side sync has reported a room, its count is the homeserver's.
    sliding.push({ count: 4, rooms: { [TEAM]: { required_state: [], timeline: [message('drie')] } } });
    await vi.waitFor(() => expect(unread()).toMatchObject({ Team: 1 }));
    session.server.pushSync({ rooms: { join: { [TEAM]: counts(4) } } });
    await vi.waitFor(() => expect(unread()).toEqual({ Team: 4, Chat: 0, Stil: 0, Later: 0 }));
  });

  it('starts a room afresh after a gap, so that the missing events page in before the newest', async () => {
    sliding.push({ count: 1, rooms: { [TEAM]: namedRoom('Team', 'een') } });
    await signedInWithSlidingSync();
    const room = () => session.client.getRoom(TEAM)!;
    const bodies = () => room().getLiveTimeline().getEvents().map((e) => e.getContent().body);
    await vi.waitFor(() => expect(bodies()).toEqual(['een']));

    sliding.push({ count: 1, rooms: { [TEAM]: { required_state: [], timeline: [message('twee')] } } });
    await vi.waitFor(() => expect(bodies()).toEqual(['een', 'twee']));
    // 'drie' and 'vier' came in one answer, which carries only the newest.
    sliding.push({ count: 1, rooms: { [TEAM]: { required_state: [], timeline: [message('vier')], limited: true, prev_batch: 'voor-vier' } } });
    await vi.waitFor(() => expect(bodies()).toEqual(['vier']));
    expect(room().getLiveTimeline().getPaginationToken(EventTimeline.BACKWARDS)).toBe('voor-vier');
    expect(room().name).toBe('Team');
  });

  it('follows the open conversation with a longer timeline: a burst arrives whole, its expanded history without a gap', async () => {
    sliding.push({ count: 2, rooms: {
      [TEAM]: namedRoom('Team', 'een'),
      [LATER]: namedRoom('Later', 'oud'),
    } });
    await signedInWithSlidingSync();
    const bodies = () => session.client.getRoom(TEAM)!.getLiveTimeline().getEvents().map((e) => e.getContent().body);
    await vi.waitFor(() => expect(bodies()).toEqual(['een']));

    useAppStore.setState({ activeRoomId: TEAM });
    await vi.waitFor(() => expect(sliding.lastSubscriptions().room_subscriptions?.[TEAM]?.timeline_limit).toBe(OPEN_ROOM_TIMELINE));
    // The server sends the opened room's newest events again, more of them than the list asked for.
    const timeline = session.client.getRoom(TEAM)!.getLiveTimeline();
    const een = timeline.getEvents()[0].event;
    const nul = message('nul');
    sliding.push({ count: 2, rooms: { [TEAM]: { required_state: [], timeline: [nul, een], limited: true, prev_batch: 'voor-nul', unstable_expanded_timeline: true } } });
    await vi.waitFor(() => expect(bodies()).toEqual(['nul', 'een']));
    expect(session.client.getRoom(TEAM)!.getLiveTimeline()).toBe(timeline);
    sliding.push({ count: 2, rooms: { [TEAM]: { required_state: [], timeline: [message('twee'), message('drie')] } } });
    await vi.waitFor(() => expect(bodies()).toEqual(['nul', 'een', 'twee', 'drie']));

    useAppStore.setState({ activeRoomId: LATER });
    await vi.waitFor(() => expect(sliding.lastSubscriptions()).toMatchObject({ unsubscribe_rooms: [TEAM], room_subscriptions: { [LATER]: {} } }));
  });

  it('reads as a sync error while the homeserver cannot be reached, and as syncing once it answers again', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    sliding.push({ count: 1, rooms: { [TEAM]: namedRoom('Team', 'een') } });
    await signedInWithSlidingSync();
    await vi.waitFor(() => expect(listed()).toEqual(['Team']));
    expect(useAppStore.getState().syncState).toBe('syncing');

    sliding.push(UNREACHABLE);
    await vi.waitFor(() => expect(useAppStore.getState().syncState).toBe('error'));
    expect(warn).toHaveBeenCalledWith('[Velmora] Network error — the sliding sync retries every 5 s');
    // The SDK tries again after five seconds.
    sliding.push({ count: 1, rooms: { [TEAM]: { required_state: [], timeline: [message('weer terug')] } } });
    await vi.waitFor(() => expect(useAppStore.getState().syncState).toBe('syncing'), { timeout: 8_000 });
    expect(useAppStore.getState().rooms[0].lastMessage).toBe('weer terug');
  }, 15_000);

  it('takes a room the user has left off the list', async () => {
    sliding.push({
      count: 2,
      rooms: {
        [TEAM]: namedRoom('Team', 'Hallo'),
        [LATER]: namedRoom('Later', 'Oud'),
      },
    });
    await signedInWithSlidingSync();
    await vi.waitFor(() => expect(listed()).toEqual(['Later', 'Team']));

    // The change comes as the new state of the own membership, and as the timeline's last event.
    const leave = member(ALICE, 'leave', 'Alice');
    sliding.push({ count: 1, rooms: { [TEAM]: { required_state: [leave], timeline: [leave] } } });
    await vi.waitFor(() => expect(listed()).toEqual(['Later']));
  });
});
