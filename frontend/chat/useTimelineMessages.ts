// Binds the timeline list model to the Matrix client in use: built whole when the room (or the
// client, after a token renewal) changes, then changed in place by the client's live reports.
import { useEffect, useState } from 'react';
import { RoomEvent, type MatrixClient, type MatrixEvent, type Room } from 'matrix-js-sdk';
import { matrixClient } from '../matrix/client';
import { loadRoomMembers } from '../matrix/people';
import { EventType } from '../matrix/eventTypes';
import { useAppStore } from '../store';
import {
  applyEdit,
  applyFinalEventId,
  applyReactions,
  applyRedaction,
  buildTimeline,
  buildTimelineMessage,
  collectReactions,
  indexRoom,
  insertMessages,
  isEdit,
  keepUnchangedRows,
} from './timelineModel';
import type { TimelineMessage } from './types';

/**
 * The client in use. A token renewal replaces the client and then marks the user signed in again
 * in the store, so every store change is a moment to look whether the client is still the same.
 */
export function useMatrixClient(): MatrixClient | null {
  const [client, setClient] = useState(matrixClient);
  useEffect(() => {
    const check = () => setClient(matrixClient());
    check();
    return useAppStore.subscribe(check);
  }, []);
  return client;
}

type Update = (list: TimelineMessage[]) => TimelineMessage[];
type Step = Update | 'reactions' | { message: MatrixEvent; toStart: boolean };

/**
 * The live reports of one room, gathered while the client delivers them (a sync or a page of
 * history arrives as a burst of reports in one task) and turned into one list update. New rows of
 * a burst are built together, so their reactions are gathered in one pass over the room.
 */
export class TimelineBatch {
  private steps: Step[] = [];

  constructor(
    private readonly room: Room,
    private readonly ownUserId: string | null,
  ) {}

  get empty(): boolean {
    return this.steps.length === 0;
  }

  timeline(event: MatrixEvent, toStartOfTimeline: boolean): void {
    const type = event.getType();
    if (type === EventType.Reaction) this.reactionsChanged();
    else if (type !== EventType.RoomMessage) return;
    else if (isEdit(event)) this.steps.push((list) => applyEdit(list, event));
    else this.steps.push({ message: event, toStart: toStartOfTimeline });
  }

  redaction(redaction: MatrixEvent): void {
    const target = redaction.getAssociatedId();
    if (!target) return;
    // A deleted message becomes its placeholder; a withdrawn reaction changes the chips.
    this.steps.push((list) => applyRedaction(list, target));
    this.reactionsChanged();
  }

  finalId(event: MatrixEvent, localId: string | undefined): void {
    const finalId = event.getId();
    if (localId && finalId && localId !== finalId) this.steps.push((list) => applyFinalEventId(list, localId, finalId));
  }

  private reactionsChanged(): void {
    // The whole room is aggregated again once per burst, however many reactions it brought.
    if (this.steps[this.steps.length - 1] !== 'reactions') this.steps.push('reactions');
  }

  /** The gathered reports as one update, in the order they came; the batch is empty afterwards. */
  take(): Update {
    const steps = this.steps;
    this.steps = [];
    const updates: Update[] = [];
    for (let i = 0; i < steps.length; ) {
      const step = steps[i];
      if (step === 'reactions') {
        const reactions = collectReactions(this.room);
        updates.push((list) => applyReactions(list, reactions));
        i += 1;
      } else if (typeof step === 'function') {
        updates.push(step);
        i += 1;
      } else {
        // A run of new messages at the same end of the list.
        const run: MatrixEvent[] = [];
        for (; i < steps.length; i += 1) {
          const next = steps[i];
          if (typeof next !== 'object' || next.toStart !== step.toStart) break;
          run.push(next.message);
        }
        const index = indexRoom(this.room, this.ownUserId, new Set(run.map((e) => e.getId() ?? '')));
        const built = run.map((event) => buildTimelineMessage(index, event));
        // History is reported newest first, each event put before the one reported before it.
        if (step.toStart) built.reverse();
        updates.push((list) => insertMessages(list, built, step.toStart));
      }
    }
    return (list) => updates.reduce((current, update) => update(current), list);
  }
}

export function useTimelineMessages(roomId: string | null): TimelineMessage[] {
  const client = useMatrixClient();
  const [list, setList] = useState<TimelineMessage[]>([]);

  useEffect(() => {
    const room = roomId && client ? client.getRoom(roomId) : null;
    if (!client || !roomId) {
      setList([]);
      return;
    }
    const ownUserId = client.getUserId();
    setList(room ? buildTimeline(room, ownUserId) : []);

    const ours = (eventRoom: Room | undefined): eventRoom is Room => eventRoom?.roomId === roomId;
    let batch: TimelineBatch | null = null;
    let stopped = false;
    // The sync brings only some of a room's members: once the whole list is in, the rows are built
    // again with every sender's name and every member's read receipt (only changed rows redraw).
    if (room && !room.membersLoaded()) {
      void loadRoomMembers(roomId, client).then((done) => {
        if (done && !stopped) setList((current) => keepUnchangedRows(current, buildTimeline(room, ownUserId)));
      });
    }
    // Reports of one burst are taken together once the client has delivered them all.
    const gather = (eventRoom: Room, add: (batch: TimelineBatch) => void) => {
      if (!batch) {
        const current = (batch = new TimelineBatch(eventRoom, ownUserId));
        queueMicrotask(() => {
          batch = null;
          if (!stopped && !current.empty) setList(current.take());
        });
      }
      add(batch);
    };
    const onTimeline = (event: MatrixEvent, eventRoom: Room | undefined, toStart: boolean | undefined, removed: boolean) => {
      if (!removed && ours(eventRoom)) gather(eventRoom, (b) => b.timeline(event, !!toStart));
    };
    const onRedaction = (redaction: MatrixEvent, eventRoom: Room) => {
      if (ours(eventRoom)) gather(eventRoom, (b) => b.redaction(redaction));
    };
    const onLocalEcho = (event: MatrixEvent, eventRoom: Room, oldEventId?: string) => {
      if (ours(eventRoom)) gather(eventRoom, (b) => b.finalId(event, oldEventId));
    };
    // A gap in the sync starts the room's live timeline afresh: the list follows the new one, whose
    // older history pages in as the top comes into view.
    const onReset = (eventRoom: Room | undefined) => {
      if (ours(eventRoom)) setList(buildTimeline(eventRoom, ownUserId));
    };
    client.on(RoomEvent.Timeline, onTimeline);
    client.on(RoomEvent.Redaction, onRedaction);
    client.on(RoomEvent.LocalEchoUpdated, onLocalEcho);
    client.on(RoomEvent.TimelineReset, onReset);
    return () => {
      stopped = true;
      client.off(RoomEvent.Timeline, onTimeline);
      client.off(RoomEvent.Redaction, onRedaction);
      client.off(RoomEvent.LocalEchoUpdated, onLocalEcho);
      client.off(RoomEvent.TimelineReset, onReset);
    };
  }, [client, roomId]);

  return list;
}
