// Meetings as `eu.velmora.meeting` room state, one entry per meeting id: writing, cancelling and the
// choice of a room's next meeting.
import type { MatrixEvent } from 'matrix-js-sdk';
import { EventType } from '../matrix';
import { connectedClient, matrixClient } from '../matrix/client';
import type { MeetingInfo } from './types';

export interface MeetingContent {
  meeting_id: string;
  title: string;
  description: string;
  start_time: string;
  end_time: string;
  organizer: string;
  organizer_name: string;
  status: string;
}

export function meetingContent(meeting: MeetingInfo): MeetingContent {
  return {
    meeting_id: meeting.meetingId,
    title: meeting.title,
    description: meeting.description ?? '',
    start_time: meeting.startTime,
    end_time: meeting.endTime,
    organizer: meeting.organizer,
    organizer_name: meeting.organizerName,
    status: meeting.status,
  };
}

export function meetingFromContent(content: MeetingContent): MeetingInfo {
  return {
    meetingId: content.meeting_id,
    title: content.title,
    ...(content.description ? { description: content.description } : {}),
    startTime: content.start_time,
    endTime: content.end_time,
    organizer: content.organizer,
    organizerName: content.organizer_name,
    status: content.status,
  };
}

export async function scheduleMeeting(roomId: string, meeting: MeetingInfo): Promise<void> {
  const client = connectedClient();
  await client.sendStateEvent(roomId, EventType.Meeting as never, meetingContent(meeting) as never, meeting.meetingId);
}

/** Meetings are never removed: a cancelled one is the same content with status "cancelled". */
export async function cancelMeeting(roomId: string, meetingId: string): Promise<void> {
  const client = connectedClient();
  const room = client.getRoom(roomId);
  if (!room) throw new Error('Room not found');
  const event = room.currentState.getStateEvents(EventType.Meeting, meetingId);
  if (!event) throw new Error('Meeting not found');
  const content = { ...event.getContent(), status: 'cancelled' };
  await client.sendStateEvent(roomId, EventType.Meeting as never, content as never, meetingId);
}

function instant(value: unknown): number {
  const time = typeof value === 'string' ? Date.parse(value) : NaN;
  if (Number.isNaN(time)) throw new Error(`Malformed meeting time: ${String(value)}`);
  return time;
}

/**
 * The earliest-starting meeting that is neither cancelled nor over, in the order given; on equal
 * starts the first wins. A meeting that has begun is still next until its end has passed. One
 * malformed meeting throws, so the caller can make the whole answer none.
 */
export function chooseNextMeeting(contents: readonly unknown[], now: Date = new Date()): MeetingInfo | null {
  let next: { start: number; content: MeetingContent } | null = null;
  for (const raw of contents) {
    if (raw === null || typeof raw !== 'object' || Object.keys(raw).length === 0) continue;
    const content = raw as MeetingContent;
    if (content.status === 'cancelled') continue;
    if (instant(content.end_time) < now.getTime()) continue;
    const start = instant(content.start_time);
    if (typeof content.title !== 'string') throw new Error('Malformed meeting title');
    if (!next || start < next.start) next = { start, content };
  }
  return next ? meetingFromContent(next.content) : null;
}

export function getNextMeeting(roomId: string, now: Date = new Date()): MeetingInfo | null {
  try {
    const room = matrixClient()?.getRoom(roomId);
    if (!room) return null;
    const events: MatrixEvent[] = room.currentState.getStateEvents(EventType.Meeting);
    return chooseNextMeeting(
      events.map((event) => event.getContent()),
      now,
    );
  } catch {
    return null;
  }
}
