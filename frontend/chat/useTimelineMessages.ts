// Binds the timeline list model to the Matrix client in use: built whole when the room (or the
// client, after a token renewal) changes, then changed in place by the client's live reports.
import { useEffect, useState } from 'react';
import { RoomEvent, type MatrixClient, type MatrixEvent, type Room } from 'matrix-js-sdk';
import { matrixClient } from '../matrix/client';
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
  insertMessage,
  isEdit,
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

/** The live-report handlers of one room, as plain list updates; bound by the hook below. */
export function timelineUpdates(room: Room, ownUserId: string | null) {
  return {
    timeline(event: MatrixEvent, toStartOfTimeline: boolean): Update | null {
      const type = event.getType();
      if (type === EventType.Reaction) {
        const reactions = collectReactions(room);
        return (list) => applyReactions(list, reactions);
      }
      if (type !== EventType.RoomMessage) return null;
      if (isEdit(event)) return (list) => applyEdit(list, event);
      const message = buildTimelineMessage(indexRoom(room, ownUserId, false), event);
      return (list) => insertMessage(list, message, toStartOfTimeline);
    },
    redaction(redaction: MatrixEvent): Update | null {
      const target = redaction.getAssociatedId();
      if (!target) return null;
      // A withdrawn reaction changes the chips; a deleted message becomes its placeholder.
      const reactions = collectReactions(room);
      return (list) => applyReactions(applyRedaction(list, target), reactions);
    },
    finalId(event: MatrixEvent, localId: string | undefined): Update | null {
      const finalId = event.getId();
      if (!localId || !finalId || localId === finalId) return null;
      return (list) => applyFinalEventId(list, localId, finalId);
    },
  };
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

    const ours = (eventRoom: Room | undefined) => eventRoom?.roomId === roomId;
    const onTimeline = (event: MatrixEvent, eventRoom: Room | undefined, toStart: boolean | undefined, removed: boolean) => {
      if (removed || !eventRoom || !ours(eventRoom)) return;
      const update = timelineUpdates(eventRoom, ownUserId).timeline(event, !!toStart);
      if (update) setList(update);
    };
    const onRedaction = (redaction: MatrixEvent, eventRoom: Room) => {
      if (!ours(eventRoom)) return;
      const update = timelineUpdates(eventRoom, ownUserId).redaction(redaction);
      if (update) setList(update);
    };
    const onLocalEcho = (event: MatrixEvent, eventRoom: Room, oldEventId?: string) => {
      if (!ours(eventRoom)) return;
      const update = timelineUpdates(eventRoom, ownUserId).finalId(event, oldEventId);
      if (update) setList(update);
    };
    client.on(RoomEvent.Timeline, onTimeline);
    client.on(RoomEvent.Redaction, onRedaction);
    client.on(RoomEvent.LocalEchoUpdated, onLocalEcho);
    return () => {
      client.off(RoomEvent.Timeline, onTimeline);
      client.off(RoomEvent.Redaction, onRedaction);
      client.off(RoomEvent.LocalEchoUpdated, onLocalEcho);
    };
  }, [client, roomId]);

  return list;
}
