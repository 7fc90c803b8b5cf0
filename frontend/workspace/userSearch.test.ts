import type { DirectoryUser } from '../matrix/types';
import { IDLE_SEARCH, createUserSearch, searchKeyAction, type UserSearchState } from './userSearch';

const user = (userId: string, displayName: string | null = null): DirectoryUser => ({ userId, displayName, avatarUrl: null });

function setup(searchUsers: (term: string, limit: number) => Promise<DirectoryUser[]>) {
  const states: UserSearchState[] = [];
  const search = vi.fn(searchUsers);
  const field = createUserSearch({ searchUsers: search, currentUserId: () => '@me:velmora.local', onChange: (s) => states.push(s) });
  return { field, search, states, last: () => states.at(-1) };
}

describe('user search', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('waits 300 ms after the last change, then asks for 10 hits and drops the own account', async () => {
    const { field, search, last } = setup(async () => [user('@me:velmora.local'), user('@alice:velmora.local', 'Alice')]);
    field.change('a');
    expect(last()).toEqual(IDLE_SEARCH);
    field.change('al');
    expect(last()).toEqual({ results: [], busy: true, error: null });
    await vi.advanceTimersByTimeAsync(200);
    field.change(' ali ');
    await vi.advanceTimersByTimeAsync(299);
    expect(search).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(search).toHaveBeenCalledTimes(1);
    expect(search).toHaveBeenCalledWith('ali', 10);
    expect(last()).toEqual({ results: [user('@alice:velmora.local', 'Alice')], busy: false, error: null });
  });

  it.each([
    ['a single character', 'a'],
    ['a blank pair', '   '],
    ['a complete user id', '@bob:velmora.local'],
  ])('does not search for %s and clears what was shown', async (_what, text) => {
    const { field, search, last } = setup(async () => [user('@alice:velmora.local')]);
    field.change('ali');
    await vi.advanceTimersByTimeAsync(300);
    expect(last()?.results).toHaveLength(1);
    field.change(text);
    expect(last()).toEqual(IDLE_SEARCH);
    await vi.advanceTimersByTimeAsync(1000);
    expect(search).toHaveBeenCalledTimes(1);
  });

  it('shows "Zoeken mislukt" without results when the directory fails, and retries on the next change', async () => {
    let fail = true;
    const { field, last } = setup(async () => {
      if (fail) throw new Error('MatrixError: [500]');
      return [user('@alice:velmora.local')];
    });
    field.change('ali');
    await vi.advanceTimersByTimeAsync(300);
    expect(last()).toEqual({ results: [], busy: false, error: 'Zoeken mislukt' });
    fail = false;
    field.change('alic');
    expect(last()?.busy).toBe(true);
    await vi.advanceTimersByTimeAsync(300);
    expect(last()).toEqual({ results: [user('@alice:velmora.local')], busy: false, error: null });
  });

  it('reports nothing after it is disposed, neither a pending timer nor an answer on its way', async () => {
    let answer!: (users: DirectoryUser[]) => void;
    const { field, search, states } = setup(() => new Promise((resolve) => (answer = resolve)));
    field.change('ali');
    await vi.advanceTimersByTimeAsync(300);
    field.change('alic');
    const seen = states.length;
    field.dispose();
    answer([user('@alice:velmora.local')]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(search).toHaveBeenCalledTimes(1);
    expect(states).toHaveLength(seen);
  });
});

describe('searchKeyAction', () => {
  it.each([
    ['ArrowDown', null, 3, { kind: 'highlight', index: 0 }],
    ['ArrowDown', 1, 3, { kind: 'highlight', index: 2 }],
    ['ArrowDown', 2, 3, { kind: 'highlight', index: 0 }],
    ['ArrowUp', null, 3, { kind: 'highlight', index: 2 }],
    ['ArrowUp', 0, 3, { kind: 'highlight', index: 2 }],
    ['ArrowUp', 2, 3, { kind: 'highlight', index: 1 }],
    ['Enter', null, 3, { kind: 'choose', index: 0 }],
    ['Enter', 2, 3, { kind: 'choose', index: 2 }],
    ['Escape', 1, 3, { kind: 'close' }],
    ['a', 1, 3, null],
    // Without results every key keeps its normal meaning, so Enter submits the dialog.
    ['Enter', null, 0, null],
    ['ArrowDown', null, 0, null],
  ] as const)('%s from %s of %s results', (key, highlight, count, action) => {
    expect(searchKeyAction(key, highlight, count)).toEqual(action);
  });
});
