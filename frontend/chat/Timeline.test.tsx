import { act, fireEvent, render, screen } from '@testing-library/react';
import { Timeline } from './Timeline';
import { WINDOW_MAX } from './timelineWindow';
import { message, OTHER, OWN } from './testing/messages';

describe('timeline view', () => {
  it('an empty list shows the empty state', () => {
    render(<Timeline messages={[]} currentUserId={OWN} />);
    expect(screen.getByText('Begin het gesprek')).toBeInTheDocument();
    expect(screen.getByText('Berichten zijn beveiligd en worden gearchiveerd conform het rubriceringsniveau.')).toBeInTheDocument();
  });

  it('draws runs with one header each, the time under a longer run, and a separator per day', () => {
    const today = new Date();
    const at = (days: number, h: number, m: number) => new Date(today.getFullYear(), today.getMonth(), today.getDate() - days, h, m);
    const rows = [
      message({ sender: OTHER, timestamp: at(1, 23, 59) }),
      message({ sender: OWN, senderDisplayName: 'Alice', timestamp: at(0, 0, 1) }),
      message({ sender: OWN, senderDisplayName: 'Alice', timestamp: at(0, 0, 2) }),
      message({ sender: OWN, senderDisplayName: 'Alice', timestamp: at(0, 0, 3) }),
    ];
    const { container } = render(<Timeline messages={rows} currentUserId={OWN} />);
    expect(screen.getAllByRole('separator').map((s) => s.textContent)).toEqual(['Gisteren', 'Vandaag']);
    expect([...container.querySelectorAll('.vm-msg-header')].map((h) => h.textContent)).toEqual(['Bob23:59', 'Alice00:01']);
    expect([...container.querySelectorAll('.vm-msg-time-below')].map((h) => h.textContent)).toEqual(['00:03']);
    expect(container.querySelectorAll('.vm-msg.is-own')).toHaveLength(3);
    for (const row of rows) expect(document.getElementById(`msg-${row.eventId}`)).not.toBeNull();
  });

  it('draws only the newest rows of a long list', () => {
    const rows = Array.from({ length: 1000 }, (_, i) => message({ body: `bericht ${i}`, timestamp: new Date(2026, 0, 1, 0, i) }));
    const { container } = render(<Timeline messages={rows} currentUserId={OWN} />);
    const drawn = container.querySelectorAll('.vm-msg');
    expect(drawn.length).toBeLessThanOrEqual(WINDOW_MAX);
    expect(drawn[drawn.length - 1].id).toBe(`msg-${rows[999].eventId}`);
  });
});

describe('paging back', () => {
  const rect = (top: number, height: number) =>
    ({ top, bottom: top + height, height, left: 0, right: 0, width: 0, x: 0, y: top, toJSON: () => ({}) }) as DOMRect;

  /**
   * The observers the timeline made; `showTop` delivers an entry that reports the top marker in
   * view. `topInView` is where the marker really stands when the entry arrives.
   */
  function fakeObservers() {
    const geometry = { topInView: true };
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const [top, height] = this.classList.contains('vm-timeline')
        ? [0, 600]
        : this.classList.contains('vm-timeline-marker')
          ? [geometry.topInView ? 8 : -900, 1]
          : [0, 0];
      return rect(top, height);
    });
    const made: { callback: IntersectionObserverCallback; targets: Element[] }[] = [];
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        targets: Element[] = [];
        constructor(callback: IntersectionObserverCallback) {
          made.push({ callback, targets: this.targets });
        }
        observe(target: Element) {
          this.targets.push(target);
        }
        disconnect() {
          this.targets.length = 0;
        }
      },
    );
    return {
      geometry,
      showTop() {
        const current = made.filter((o) => o.targets.length > 0).at(-1)!;
        const top = current.targets[0];
        act(() => current.callback([{ target: top, isIntersecting: true } as unknown as IntersectionObserverEntry], {} as IntersectionObserver));
      },
    };
  }
  const frames = () => act(() => new Promise((resolve) => setTimeout(resolve, 100)));
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  const rows = Array.from({ length: 10 }, (_, i) => message({ body: `bericht ${i}` }));

  /** A timeline drawn empty and then filled, as a room opens; its top is in view until the fill is placed. */
  async function justFilled() {
    const observers = fakeObservers();
    const onLoadMore = vi.fn(() => new Promise<boolean>(() => undefined));
    const { rerender } = render(<Timeline messages={[]} currentUserId={OWN} onLoadMore={onLoadMore} />);
    await frames();
    rerender(<Timeline messages={rows} currentUserId={OWN} onLoadMore={onLoadMore} />);
    return { observers, onLoadMore };
  }

  it('asks for older history only once the first fill stands at its newest row', async () => {
    const { observers, onLoadMore } = await justFilled();
    observers.showTop();
    expect(onLoadMore).not.toHaveBeenCalled();
    await frames();
    observers.showTop();
    expect(onLoadMore).toHaveBeenCalledTimes(1);
  });

  it('pages nothing for a report of the top measured before the fill was placed, and pages once the top is in view again', async () => {
    const { observers, onLoadMore } = await justFilled();
    // A full first fill: placed at its newest row, the top has left the view.
    observers.geometry.topInView = false;
    await frames();
    observers.showTop();
    expect(onLoadMore).not.toHaveBeenCalled();
    observers.geometry.topInView = true;
    observers.showTop();
    expect(onLoadMore).toHaveBeenCalledTimes(1);
  });

  it('asks at once when the reader scrolls up by hand', async () => {
    const { observers, onLoadMore } = await justFilled();
    fireEvent.wheel(screen.getByRole('log'), { deltaY: -120 });
    observers.showTop();
    expect(onLoadMore).toHaveBeenCalledTimes(1);
  });

  /**
   * Lays the timeline out as a browser would: rows of 70 px stacked under an 8 px padding in a view
   * of 600 px, the view's scroll position kept within its content.
   */
  function laidOut(log: HTMLElement) {
    const ROW = 70;
    const VIEW = 600;
    let scrollTop = 0;
    const height = () => 16 + log.querySelectorAll('.vm-msg').length * ROW;
    Object.defineProperty(log, 'scrollHeight', { get: height });
    Object.defineProperty(log, 'clientHeight', { get: () => VIEW });
    Object.defineProperty(log, 'scrollTop', {
      get: () => scrollTop,
      set: (value: number) => {
        scrollTop = Math.max(0, Math.min(value, height() - VIEW));
      },
    });
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const rows = [...log.querySelectorAll('.vm-msg')];
      const [top, size] =
        this === log
          ? [0, VIEW]
          : this.classList.contains('vm-msg')
            ? [8 + rows.indexOf(this) * ROW - scrollTop, ROW]
            : this.classList.contains('vm-timeline-marker')
              ? [(this.previousElementSibling ? 8 + rows.length * ROW : 8) - scrollTop, 1]
              : [0, 0];
      return rect(top, size);
    });
    return { scrollTo: (value: number) => (log.scrollTop = value), topOf: (id: string) => document.getElementById(`msg-${id}`)!.getBoundingClientRect().top };
  }

  // A room opens with the one row the list carried; its top is in view, so a page is asked for, and
  // the room's own newest rows come in before the page does.
  it.each([
    ['reading the newest row', 'keeps the newest row where it stood', 10_000, 'newest'],
    ['at the top of the history', 'puts the row that was first at the top of the view', 0, 'first'],
  ] as const)('a page that arrives with the reader %s %s', async (_where, _what, scrollTo, kept) => {
    fakeObservers();
    let answer: (more: boolean) => void = () => undefined;
    const onLoadMore = vi.fn(() => new Promise<boolean>((resolve) => (answer = resolve)));
    const at = (i: number) => message({ body: `regel ${i}`, timestamp: new Date(2026, 0, 1, 10, i) });
    const all = Array.from({ length: 45 }, (_, i) => at(i));
    const { rerender } = render(<Timeline messages={[]} currentUserId={OWN} onLoadMore={onLoadMore} />);
    const view = laidOut(screen.getByRole('log'));
    await frames();
    rerender(<Timeline messages={all.slice(44)} currentUserId={OWN} onLoadMore={onLoadMore} />);
    await frames();
    expect(onLoadMore).toHaveBeenCalledTimes(1);
    rerender(<Timeline messages={all.slice(25)} currentUserId={OWN} onLoadMore={onLoadMore} />);
    await frames();
    act(() => view.scrollTo(scrollTo));
    const keptId = (kept === 'newest' ? all[44] : all[25]).eventId;
    const before = view.topOf(keptId);
    rerender(<Timeline messages={all} currentUserId={OWN} onLoadMore={onLoadMore} />);
    await act(async () => answer(true));
    expect(view.topOf(keptId)).toBe(kept === 'newest' ? before : 0);
  });
});
