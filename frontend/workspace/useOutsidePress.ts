import { useEffect, type RefObject } from 'react';

/** While `active`, a mouse press anywhere outside the element calls `onOutside` (dropdowns and menus). */
export function useOutsidePress(ref: RefObject<HTMLElement | null>, active: boolean, onOutside: () => void): void {
  useEffect(() => {
    if (!active) return;
    const press = (event: MouseEvent) => {
      if (!ref.current?.contains(event.target as Node)) onOutside();
    };
    document.addEventListener('mousedown', press);
    return () => document.removeEventListener('mousedown', press);
  }, [ref, active, onOutside]);
}
