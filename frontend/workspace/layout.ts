// The one width threshold of the workspace. Layout follows the window as it is resized; actions (closing
// the sidebar after a selection, the header's back button) look at the width at the moment they run.
import { useSyncExternalStore } from 'react';
import { NARROW_WIDTH } from '../store';

export function isNarrowWindow(): boolean {
  return window.innerWidth < NARROW_WIDTH;
}

function subscribe(onChange: () => void): () => void {
  window.addEventListener('resize', onChange);
  return () => window.removeEventListener('resize', onChange);
}

export function useNarrowWindow(): boolean {
  return useSyncExternalStore(subscribe, isNarrowWindow);
}
