import { describe, expect, it } from 'vitest';
import type { TimelineMessage } from './types';
import { arrivals, arrivalText } from './useAnnounceArrivals';

const row = (eventId: string, body = eventId): TimelineMessage =>
  ({ eventId, roomId: '!r', sender: '@bob:velmora.local', senderDisplayName: 'Bob', body, timestamp: new Date(0), type: 'text', edited: false }) as TimelineMessage;

describe('arrivals', () => {
  it.each([
    ['rows added at the live end', ['a', 'b', 'c', 'd'], 'b', ['c', 'd']],
    ['older rows paged in above, nothing new below', ['x', 'y', 'a', 'b'], 'b', []],
    ['the first fill of a conversation', ['a', 'b'], null, []],
    ['a list that no longer holds the previous last row', ['c'], 'b', []],
  ])('%s', (_what, ids, previous, expected) => {
    expect(arrivals(ids.map((id) => row(id)), previous).map((m) => m.eventId)).toEqual(expected);
  });

  it('reads the sender and the text, or the file name', () => {
    expect(arrivalText(row('a', 'Hallo'))).toBe('Bob: Hallo');
    expect(arrivalText({ ...row('f', ''), type: 'file', filename: 'verslag.pdf' })).toBe('Bob: verslag.pdf');
  });
});
