import { act, render, screen } from '@testing-library/react';
import { LoadingScreen } from './LoadingScreen';
import { firstMessageIndex, LOADING_MESSAGES } from './loadingMessages';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const line = () => screen.getByTestId('loading-message');

it('starts at a random message, fades for 300 ms every 2.2 s, and walks the list in order with wrap-around', () => {
  vi.spyOn(Math, 'random').mockReturnValue(16.5 / 18); // index 16, the 17th message
  render(<LoadingScreen />);
  expect(line()).toHaveTextContent(LOADING_MESSAGES[16]);

  act(() => vi.advanceTimersByTime(2_199));
  expect(line()).toHaveStyle({ opacity: '1' });
  act(() => vi.advanceTimersByTime(1));
  expect(line()).toHaveStyle({ opacity: '0' });
  expect(line()).toHaveTextContent(LOADING_MESSAGES[16]);
  act(() => vi.advanceTimersByTime(300));
  expect(line()).toHaveStyle({ opacity: '1' });
  expect(line()).toHaveTextContent(LOADING_MESSAGES[17]);

  const seen = [LOADING_MESSAGES[17] as string];
  for (let i = 0; i < 20; i++) {
    act(() => vi.advanceTimersByTime(2_200));
    seen.push(line().textContent!);
  }
  expect(seen.slice(0, 4)).toEqual([LOADING_MESSAGES[17], LOADING_MESSAGES[0], LOADING_MESSAGES[1], LOADING_MESSAGES[2]]);
  seen.slice(1).forEach((text, i) => expect(text).not.toBe(seen[i]));
});

it('stops its timers when it goes away', () => {
  const { unmount } = render(<LoadingScreen />);
  unmount();
  expect(vi.getTimerCount()).toBe(0);
});

it.each([
  [0, 0],
  [0.999999, 17],
  [0.5, 9],
])('a random draw of %f starts at message %d', (draw, index) => {
  expect(firstMessageIndex(() => draw)).toBe(index);
});
