// A panel or popup opened from a button: while open, Escape anywhere closes it and focus goes back to
// the button that opened it; on opening, focus moves into the panel.
import { useEffect, type RefObject } from 'react';

export function useEscapeReturnsFocus(
  open: boolean,
  close: () => void,
  opener: RefObject<HTMLElement | null>,
  panel: RefObject<HTMLElement | null>,
): void {
  useEffect(() => {
    if (!open) return;
    panel.current?.focus();
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      close();
      opener.current?.focus();
    };
    document.addEventListener('keydown', onKeyDown, true);
    return () => document.removeEventListener('keydown', onKeyDown, true);
  }, [open, close, opener, panel]);
}
