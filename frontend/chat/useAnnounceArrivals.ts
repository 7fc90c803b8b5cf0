// New messages at the live end of the open conversation are read out through the workspace's live
// region; the timeline itself is not a live region, so that older history paged in at the top is
// never read aloud.
import { useEffect, useRef } from 'react';
import { announce } from '../a11y';
import type { TimelineMessage } from './types';

/** The rows added after the previous last row, or none when the last row did not move on. */
export function arrivals(messages: readonly TimelineMessage[], previousLastId: string | null): TimelineMessage[] {
  if (previousLastId === null) return [];
  const at = messages.findIndex((m) => m.eventId === previousLastId);
  return at < 0 ? [] : messages.slice(at + 1);
}

export function arrivalText(message: TimelineMessage): string {
  const what = message.body || message.filename || '';
  return `${message.senderDisplayName}: ${what}`;
}

export function useAnnounceArrivals(messages: readonly TimelineMessage[], currentUserId: string | null): void {
  const lastId = useRef<string | null>(null);
  useEffect(() => {
    // The first fill of a conversation is history, not news.
    const previous = lastId.current;
    lastId.current = messages.at(-1)?.eventId ?? null;
    for (const message of arrivals(messages, previous)) {
      if (message.sender !== currentUserId) announce(arrivalText(message));
    }
  }, [messages, currentUserId]);
}
