// One polite live region for the whole workspace. Views announce what a screen-reader user would
// otherwise miss (a message in another conversation, a mention) by text; the region is the only
// place that speaks, so an announcement never depends on where focus happens to be.
import { useSyncExternalStore } from 'react';

let current = '';
const listeners = new Set<() => void>();

/**
 * Speaks `text` politely. The same text twice in a row is still spoken twice: a zero-width space
 * alternates at its end so that the region's content really changes.
 */
export function announce(text: string): void {
  if (!text) return;
  current = current === text ? `${text}\u200b` : text;
  for (const listener of listeners) listener();
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function LiveAnnouncer() {
  const text = useSyncExternalStore(subscribe, () => current);
  return (
    <div className="vm-visually-hidden" role="status" aria-live="polite" aria-atomic="true">
      {text}
    </div>
  );
}
