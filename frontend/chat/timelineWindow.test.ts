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
    let ends = FOLLOW_END;
    ends = extendUp(list, ends);
    expect(windowRange(list, ends)).toEqual([900, 1000]);
    ends = extendUp(list, ends);
    ends = extendUp(list, ends);
    const [start, end] = windowRange(list, ends);
    expect([start, end - start]).toEqual([800, WINDOW_MAX]);
    expect(ends.bottomId).toBe('$949');
  });

  it('history put before the list does not move the slice; a top at row 0 shows it after one step', () => {
    const list = rows(100);
    const ends = extendUp(list, FOLLOW_END);
    expect(windowRange(list, ends)).toEqual([0, 100]);
    const paged = [...rows(50, -50), ...list];
    expect(windowRange(paged, ends)).toEqual([50, 150]);
    expect(windowRange(paged, extendUp(paged, ends))).toEqual([0, 150]);
  });

  it('scrolling back down draws newer rows and follows the end again once it is reached', () => {
    const list = rows(1000);
    let ends = FOLLOW_END;
    for (let i = 0; i < 6; i += 1) ends = extendUp(list, ends);
    expect(windowRange(list, ends)).toEqual([650, 800]);
    ends = extendDown(list, ends);
    expect(windowRange(list, ends)).toEqual([700, 850]);
    for (let i = 0; i < 4; i += 1) ends = extendDown(list, ends);
    expect(ends.bottomId).toBeNull();
    expect(windowRange(list, ends)).toEqual([850, 1000]);
  });

  it('a drawn row that left the list falls back to the last rows', () => {
    expect(windowRange(rows(200), { topId: '$gone', bottomId: null })).toEqual([150, 200]);
  });
});
