import { extendDown, extendUp, FOLLOW_END, WINDOW_MAX, WINDOW_STEP, windowRange } from './timelineWindow';

const rows = (n: number, from = 0) => Array.from({ length: n }, (_, i) => ({ eventId: `$${from + i}` }));

describe('the drawn slice of a long list', () => {
  it('a room opens on its last rows and follows its end', () => {
    const list = rows(1000);
    expect(windowRange(list, FOLLOW_END)).toEqual([1000 - WINDOW_STEP, 1000]);
    expect(windowRange([...list, ...rows(1, 1000)], FOLLOW_END)).toEqual([1001 - WINDOW_STEP, 1001]);
    expect(windowRange(rows(10), FOLLOW_END)).toEqual([0, 10]);
  });

  it('scrolling up draws older rows and never holds more than the maximum', () => {
    const list = rows(1000);
    let ends = extendUp(list, FOLLOW_END);
    expect(windowRange(list, ends)).toEqual([1000 - 2 * WINDOW_STEP, 1000]);
    for (let i = 0; i < 10; i += 1) ends = extendUp(list, ends);
    const start = 1000 - 12 * WINDOW_STEP;
    expect(windowRange(list, ends)).toEqual([start, start + WINDOW_MAX]);
    expect(ends.bottomId).toBe(`$${start + WINDOW_MAX - 1}`);
  });

  it('history put before the list does not move the slice; a top at row 0 shows it after one step', () => {
    const list = rows(WINDOW_STEP);
    const paged = [...rows(10, -10), ...list];
    expect(windowRange(paged, { topId: '$0', bottomId: null })).toEqual([10, 10 + WINDOW_STEP]);
    expect(windowRange(paged, extendUp(paged, { topId: '$0', bottomId: null }, 10))).toEqual([0, 10 + WINDOW_STEP]);
  });

  it('scrolling back down draws newer rows and follows the end again once it is reached', () => {
    const list = rows(1000);
    let ends = FOLLOW_END;
    for (let i = 0; i < 10; i += 1) ends = extendUp(list, ends);
    const [start, end] = windowRange(list, ends);
    expect(end - start).toBe(WINDOW_MAX);
    ends = extendDown(list, ends);
    expect(windowRange(list, ends)).toEqual([start + WINDOW_STEP, end + WINDOW_STEP]);
    for (let i = 0; i < 10; i += 1) ends = extendDown(list, ends);
    expect(ends.bottomId).toBeNull();
    expect(windowRange(list, ends)).toEqual([1000 - WINDOW_MAX, 1000]);
  });

  it('a drawn row that left the list falls back to the last rows', () => {
    expect(windowRange(rows(200), { topId: '$gone', bottomId: null })).toEqual([200 - WINDOW_STEP, 200]);
  });
});
