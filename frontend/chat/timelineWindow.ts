// Which part of a long list is drawn. Only a slice near the reading position is in the document, so
// that an update costs the same with 100 or 10,000 loaded messages. The slice is held by the event
// ids at its ends, so rows put before or after it (history, live messages) do not move it.

/**
 * Rows drawn when a room opens, and added per step when the reader scrolls past an end or a page
 * of history arrives. Drawing a row costs about a quarter of a millisecond, so a step stays well
 * inside one frame; a screen holds fewer rows than this, so the reader never sees the edge.
 */
export const WINDOW_STEP = 25;
/** Never more rows than this in the document. */
export const WINDOW_MAX = 100;

export interface WindowEnds {
  /** First drawn row; null: the last WINDOW_STEP rows. */
  topId: string | null;
  /** Last drawn row; null: the slice follows the end of the list. */
  bottomId: string | null;
}

export const FOLLOW_END: WindowEnds = { topId: null, bottomId: null };

interface Keyed {
  eventId: string;
}

/** The drawn slice as [start, end) indexes into the list. */
export function windowRange(list: readonly Keyed[], ends: WindowEnds): [number, number] {
  const indexOf = (id: string | null) => (id === null ? -1 : list.findIndex((m) => m.eventId === id));
  const bottom = indexOf(ends.bottomId);
  const end = bottom >= 0 ? bottom + 1 : list.length;
  const top = indexOf(ends.topId);
  const start = top >= 0 && top < end ? top : Math.max(0, end - WINDOW_STEP);
  return [start, end];
}

const idAt = (list: readonly Keyed[], index: number) => list[index]?.eventId ?? null;

/** Draws older loaded rows above; trims the bottom when the slice grows too long. */
export function extendUp(list: readonly Keyed[], ends: WindowEnds, step = WINDOW_STEP): WindowEnds {
  const [start, end] = windowRange(list, ends);
  const newStart = Math.max(0, start - step);
  const newEnd = Math.min(end, newStart + WINDOW_MAX);
  return { topId: idAt(list, newStart), bottomId: newEnd >= list.length ? null : idAt(list, newEnd - 1) };
}

/** Draws newer loaded rows below; trims the top when the slice grows too long. */
export function extendDown(list: readonly Keyed[], ends: WindowEnds): WindowEnds {
  const [start, end] = windowRange(list, ends);
  const newEnd = Math.min(list.length, end + WINDOW_STEP);
  const newStart = Math.max(start, newEnd - WINDOW_MAX);
  return { topId: idAt(list, newStart), bottomId: newEnd >= list.length ? null : idAt(list, newEnd - 1) };
}
