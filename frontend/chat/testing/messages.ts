// Hand-made timeline records for the view tests and the benchmark.
import type { TimelineMessage } from '../types';

export const OWN = '@alice:velmora.local';
export const OTHER = '@bob:velmora.local';

let counter = 0;
export function message(fields: Partial<TimelineMessage> = {}): TimelineMessage {
  counter += 1;
  return {
    eventId: `$m${counter}`,
    roomId: '!room:velmora.local',
    sender: OTHER,
    senderDisplayName: 'Bob',
    body: 'hallo',
    timestamp: new Date(2026, 11, 15, 10, 0),
    type: 'text',
    edited: false,
    ...fields,
  };
}
