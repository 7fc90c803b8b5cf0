// Polling for conditions that arrive on their own time: a window's address, a console line, a
// request the page sent. Console lines and recorded requests reach a test a moment after the page
// has moved on, so checks of them wait through this rather than asserting at once.
import { setTimeout as sleep } from 'node:timers/promises';

/** Polls `check` until it returns a truthy value (returned) or `timeout` ms pass (throws). */
export async function waitFor(check, { timeout = 15000, interval = 100, message = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let lastError;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out after ${timeout} ms waiting for ${message}${lastError ? `: ${lastError.message}` : ''}`);
    }
    await sleep(interval);
  }
}
