// A real Matrix client room filled with hand-made events, for the list model's tests and the
// benchmark. The client is never started, so nothing goes over the network.
import { createClient, MatrixEvent, PendingEventOrdering, Room, RoomEvent, type IEvent } from 'matrix-js-sdk';

export const ME = '@alice:velmora.local';
export const BOB = '@bob:velmora.local';
export const CAROL = '@carol:velmora.local';
export const ROOM_ID = '!room:velmora.local';

export class RoomFixture {
  readonly room: Room;
  private clock: number;
  private counter = 0;

  constructor(
    start = Date.UTC(2026, 11, 15, 9, 0),
    readonly client = createClient({ baseUrl: 'http://127.0.0.1:9', userId: ME, accessToken: 'test', deviceId: 'TEST' }),
    roomId = ROOM_ID,
  ) {
    this.clock = start;
    this.room = new Room(roomId, client, ME, { pendingEventOrdering: PendingEventOrdering.Detached });
    // As the client's sync does for the rooms it learns of: held by the client, reports passed on.
    this.client.store.storeRoom(this.room);
    this.client.reEmitter.reEmit(this.room, [RoomEvent.Timeline, RoomEvent.Redaction, RoomEvent.LocalEchoUpdated, RoomEvent.TimelineReset]);
  }

  event(fields: Partial<IEvent> & { type: string; sender: string; content: Record<string, unknown> }): MatrixEvent {
    this.counter += 1;
    this.clock += 1000;
    return new MatrixEvent({
      room_id: this.room.roomId,
      event_id: `$e${this.counter}`,
      origin_server_ts: this.clock,
      ...fields,
    });
  }

  join(userId: string, displayname?: string): MatrixEvent {
    return this.event({
      type: 'm.room.member',
      state_key: userId,
      sender: userId,
      content: { membership: 'join', ...(displayname ? { displayname } : {}) },
    });
  }

  text(sender: string, body: string, extra: Record<string, unknown> = {}, eventId?: string): MatrixEvent {
    return this.event({ type: 'm.room.message', sender, content: { msgtype: 'm.text', body, ...extra }, ...(eventId ? { event_id: eventId } : {}) });
  }

  reaction(sender: string, target: string, key: string): MatrixEvent {
    return this.event({
      type: 'm.reaction',
      sender,
      content: { 'm.relates_to': { rel_type: 'm.annotation', event_id: target, key } },
    });
  }

  edit(sender: string, target: string, body: string): MatrixEvent {
    return this.event({
      type: 'm.room.message',
      sender,
      content: {
        'm.new_content': { msgtype: 'm.text', body },
        'm.relates_to': { rel_type: 'm.replace', event_id: target },
        msgtype: 'm.text',
        body: `* ${body}`,
      },
    });
  }

  async live(...events: MatrixEvent[]): Promise<void> {
    await this.room.addLiveEvents(events, { addToState: true });
  }

  /** Older history, as backward pagination puts it before the start of the live timeline. */
  older(...events: MatrixEvent[]): void {
    // The client adds paginated events newest first, each before the previous one.
    this.room.addEventsToTimeline([...events].reverse(), true, false, this.room.getLiveTimeline());
  }
}
