import { act, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { announce, LiveAnnouncer } from './announcer';
import { moveFocusWithArrows, nextIndex } from './rovingFocus';

describe('nextIndex', () => {
  it.each([
    ['ArrowDown', 1, 4, 2],
    ['ArrowDown', 3, 4, 3],
    ['ArrowUp', 1, 4, 0],
    ['ArrowUp', 0, 4, 0],
    ['Home', 2, 4, 0],
    ['End', 0, 4, 3],
    ['Enter', 1, 4, null],
    ['ArrowDown', 0, 0, null],
  ])('%s from %i of %i goes to %s', (key, index, count, expected) => {
    expect(nextIndex(key, index, count)).toBe(expected);
  });
});

describe('moveFocusWithArrows', () => {
  function list() {
    render(
      <div data-testid="list" tabIndex={0} onKeyDown={(event) => moveFocusWithArrows(event, '.item')}>
        {['a', 'b', 'c'].map((name) => (
          <div key={name} className="item" tabIndex={-1}>
            {name}
            <button type="button">{`knop ${name}`}</button>
          </div>
        ))}
      </div>,
    );
    return (name: string) => screen.getByText(name, { selector: '.item' });
  }
  const press = (element: HTMLElement, key: string) => {
    element.focus();
    element.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
  };

  it('moves between the items and enters the list from the container', () => {
    const item = list();
    press(item('a'), 'ArrowDown');
    expect(document.activeElement).toBe(item('b'));
    press(item('b'), 'End');
    expect(document.activeElement).toBe(item('c'));
    press(screen.getByTestId('list'), 'ArrowUp');
    expect(document.activeElement).toBe(item('c'));
    press(screen.getByTestId('list'), 'ArrowDown');
    expect(document.activeElement).toBe(item('a'));
  });

  it('leaves keys pressed on an item\'s own controls alone', () => {
    list();
    const button = screen.getByRole('button', { name: 'knop b' });
    press(button, 'ArrowDown');
    expect(document.activeElement).toBe(button);
  });
});

describe('LiveAnnouncer', () => {
  it('speaks each announcement, the same text twice as a change too', () => {
    render(<LiveAnnouncer />);
    const region = screen.getByRole('status');
    expect(region).toHaveAttribute('aria-live', 'polite');
    act(() => announce('Nieuw bericht van Bob in Overleg'));
    const first = region.textContent;
    expect(first).toMatch(/^Nieuw bericht van Bob in Overleg/);
    act(() => announce('Nieuw bericht van Bob in Overleg'));
    expect(region.textContent).not.toBe(first);
    expect(region.textContent).toMatch(/^Nieuw bericht van Bob in Overleg/);
  });
});
