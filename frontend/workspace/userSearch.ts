// The user search field's behaviour without the view: when to ask the user directory, what to show while
// waiting, and how the arrow keys move through the results.
import type { DirectoryUser } from '../matrix/types';
import { MATRIX_USER_ID } from './userIds';

export const SEARCH_DELAY_MS = 300;
export const SEARCH_MIN_LENGTH = 2;
export const SEARCH_LIMIT = 10;
export const SEARCH_FAILED = 'Zoeken mislukt';

export interface UserSearchState {
  results: DirectoryUser[];
  busy: boolean;
  error: string | null;
}

export const IDLE_SEARCH: UserSearchState = { results: [], busy: false, error: null };

export interface UserSearchDeps {
  searchUsers(term: string, limit: number): Promise<DirectoryUser[]>;
  currentUserId(): string | null;
  onChange(state: UserSearchState): void;
}

/** Whether typed text is worth a directory search (long enough, and not already a complete id). */
export function wantsSearch(text: string): boolean {
  const term = text.trim();
  return term.length >= SEARCH_MIN_LENGTH && !MATRIX_USER_ID.test(term);
}

export interface UserSearch {
  /** Called on every change of the text. */
  change(text: string): void;
  /** Stops the pending timer and ignores answers still on their way. */
  dispose(): void;
}

export function createUserSearch(deps: UserSearchDeps): UserSearch {
  let state = IDLE_SEARCH;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let disposed = false;

  const update = (next: Partial<UserSearchState>) => {
    if (disposed) return;
    state = { ...state, ...next };
    deps.onChange(state);
  };

  const run = async (term: string) => {
    try {
      const found = await deps.searchUsers(term, SEARCH_LIMIT);
      const own = deps.currentUserId();
      // A search already sent is not cancelled by later typing: whichever answer arrives last is shown.
      update({ results: found.filter((user) => user.userId !== own), error: null, busy: false });
    } catch {
      update({ results: [], error: SEARCH_FAILED, busy: false });
    }
  };

  return {
    change(text) {
      clearTimeout(timer);
      timer = undefined;
      if (!wantsSearch(text)) {
        update({ results: [], busy: false, error: null });
        return;
      }
      // Busy at once, so the dropdown says it is searching during the wait.
      update({ busy: true });
      const term = text.trim();
      timer = setTimeout(() => {
        timer = undefined;
        void run(term);
      }, SEARCH_DELAY_MS);
    },
    dispose() {
      disposed = true;
      clearTimeout(timer);
    },
  };
}

export type SearchKeyAction =
  | { kind: 'highlight'; index: number }
  | { kind: 'choose'; index: number }
  | { kind: 'close' };

/**
 * What a key does in the field while there are results; null leaves the key its normal meaning (so Enter
 * submits the dialog when nothing is listed). Movement wraps around at both ends.
 */
export function searchKeyAction(key: string, highlight: number | null, count: number): SearchKeyAction | null {
  if (count === 0) return null;
  switch (key) {
    case 'ArrowDown':
      return { kind: 'highlight', index: highlight === null ? 0 : (highlight + 1) % count };
    case 'ArrowUp':
      return { kind: 'highlight', index: highlight === null || highlight === 0 ? count - 1 : highlight - 1 };
    case 'Enter':
      return { kind: 'choose', index: highlight ?? 0 };
    case 'Escape':
      return { kind: 'close' };
    default:
      return null;
  }
}
