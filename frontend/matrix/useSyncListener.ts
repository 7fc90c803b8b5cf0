import { useEffect } from 'react';
import { useAppStore } from '../store';
import { matrixClient } from './client';
import { startSyncListener } from './syncListener';

/** Keeps the sync listener bound while the user is signed in with a Matrix client; mount once. */
export function useSyncListener(): void {
  const isLoggedIn = useAppStore((state) => state.isLoggedIn);
  useEffect(() => {
    if (!isLoggedIn || !matrixClient()) return undefined;
    return startSyncListener();
  }, [isLoggedIn]);
}
