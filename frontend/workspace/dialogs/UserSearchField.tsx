// A text field that looks colleagues up in the user directory as the user types (behaviour in userSearch.ts).
import { useCallback, useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import { getCurrentUserId, searchUsers } from '../../matrix';
import type { DirectoryUser } from '../../matrix/types';
import { useOutsidePress } from '../useOutsidePress';
import { localpart, userInitial } from '../userIds';
import { IDLE_SEARCH, SEARCH_MIN_LENGTH, createUserSearch, searchKeyAction, type UserSearch } from '../userSearch';

export interface UserSearchFieldProps {
  value: string;
  onChange(text: string): void;
  /** Gets the chosen result's user id; the dialogs pass the same callback as for changes. */
  onSelect(userId: string): void;
  placeholder?: string;
  autoFocus?: boolean;
  /** Ties the field to its visible label. */
  id?: string;
}

export function UserSearchField({ value, onChange, onSelect, placeholder = 'Begin met typen om te zoeken', autoFocus, id }: UserSearchFieldProps) {
  const [state, setState] = useState(IDLE_SEARCH);
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState<number | null>(null);
  const searchRef = useRef<UserSearch | null>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  const listId = useId();

  useEffect(() => {
    let lastResults = IDLE_SEARCH.results;
    const search = createUserSearch({
      searchUsers,
      currentUserId: getCurrentUserId,
      onChange: (next) => {
        // A new result list opens the dropdown afresh, without a highlight.
        if (next.results !== lastResults) {
          lastResults = next.results;
          setOpen(true);
          setHighlight(null);
        }
        setState(next);
      },
    });
    searchRef.current = search;
    return () => search.dispose();
  }, []);

  useOutsidePress(boxRef, open, useCallback(() => setOpen(false), []));

  const change = (text: string) => {
    onChange(text);
    searchRef.current?.change(text);
    setOpen(true);
  };

  const choose = (user: DirectoryUser) => {
    onSelect(user.userId);
    // A complete id: this clears the results and makes no search, so the next Enter submits.
    searchRef.current?.change(user.userId);
    setOpen(false);
  };

  const shown = open && value.trim().length >= SEARCH_MIN_LENGTH && (state.results.length > 0 || state.busy || state.error !== null);
  // The keys act on the rows the user can see; hidden or stale rows leave Enter to submit the dialog.
  const listed = shown && !state.busy ? state.results : [];

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const action = searchKeyAction(event.key, highlight, listed.length);
    if (!action) return;
    event.preventDefault();
    event.stopPropagation();
    if (action.kind === 'highlight') setHighlight(action.index);
    else if (action.kind === 'choose') choose(listed[action.index]);
    else setOpen(false);
  };

  const optionId = (index: number) => `${listId}-${index}`;

  return (
    <div className="vm-user-search" ref={boxRef}>
      <input
        id={id}
        type="text"
        role="combobox"
        aria-expanded={shown}
        aria-controls={listId}
        aria-autocomplete="list"
        aria-activedescendant={highlight !== null && listed.length > 0 ? optionId(highlight) : undefined}
        autoComplete="off"
        autoFocus={autoFocus}
        data-dialog-autofocus={autoFocus ? '' : undefined}
        placeholder={placeholder}
        value={value}
        onChange={(event) => change(event.target.value)}
        onFocus={() => setOpen(true)}
        onKeyDown={onKeyDown}
      />
      {shown && (
        <div className="vm-user-search-dropdown">
          {state.busy && <div className="vm-user-search-line">Zoeken...</div>}
          {state.error && <div className="vm-user-search-line vm-user-search-error">{state.error}</div>}
          <ul id={listId} role="listbox">
            {listed.map((user, index) => (
              <li
                key={user.userId}
                id={optionId(index)}
                role="option"
                aria-selected={index === highlight}
                className={index === highlight ? 'vm-user-search-row is-highlighted' : 'vm-user-search-row'}
                // Keep the focus in the field while a row is pressed.
                onMouseDown={(event) => event.preventDefault()}
                onClick={() => choose(user)}
              >
                <span className="vm-user-search-initial" aria-hidden="true">
                  {userInitial(user.userId, user.displayName)}
                </span>
                <span className="vm-user-search-names">
                  <span className="vm-user-search-name">{user.displayName || localpart(user.userId)}</span>
                  <span className="vm-user-search-id">{user.userId}</span>
                </span>
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
