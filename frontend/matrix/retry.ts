// How long the syncs wait before they try again after a request that failed.
const MAX_RETRY_DELAY_MS = 30_000;

/** 1, 2, 4, 8, 16 s … for the first, second … failure in a row, never more than 30 s. */
export function retryDelayMs(retry: number): number {
  return Math.min(1000 * 2 ** (retry - 1), MAX_RETRY_DELAY_MS);
}
