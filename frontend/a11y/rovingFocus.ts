// Arrow-key movement through a list of items (the conversation list, the timeline's messages): one
// Tab stop for the whole list, then Up/Down, Home/End within it.

/** The index that a key moves to from `index` among `count` items, or null when the key is not a move. */
export function nextIndex(key: string, index: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case 'ArrowDown':
      return Math.min(count - 1, index + 1);
    case 'ArrowUp':
      return Math.max(0, index - 1);
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

/**
 * Key handler for a container whose items match `selector`: moves focus from the item holding focus
 * to the next one; from the container itself (a focusable scroll area) the arrows enter the list.
 * Keys pressed inside a field, or from an element inside an item (its buttons), are
 * left alone, so the item's own controls keep their keys.
 */
export function moveFocusWithArrows(event: { key: string; target: EventTarget | null; currentTarget: Element; preventDefault(): void }, selector: string): void {
  const target = event.target as HTMLElement | null;
  const fromContainer = target === event.currentTarget;
  if (!target || (!fromContainer && !target.matches(selector))) return;
  const items = Array.from(event.currentTarget.querySelectorAll<HTMLElement>(selector));
  // From the container itself, Up enters at the last item and Down at the first.
  const index = fromContainer ? (event.key === 'ArrowUp' ? items.length : -1) : items.indexOf(target);
  const next = nextIndex(event.key, index, items.length);
  if (next === null) return;
  event.preventDefault();
  items[next].focus();
}
