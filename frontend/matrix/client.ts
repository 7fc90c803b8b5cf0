// Access to the one current Matrix client. Operations look it up at the moment they run and never
// keep it, so a client replaced by a token renewal is picked up by the very next call.
import type { MatrixClient, RoomMember } from 'matrix-js-sdk';
// The SDK's index does not export its logger; this is the same instance its modules write to.
import { logger as sdkLogger } from 'matrix-js-sdk/lib/logger';
// The session module directly, not the auth index: that index also holds sign-out, which uses
// this layer, and the cycle would leave one side half-initialised.
import { currentMatrixClient } from '../auth/session';

export function matrixClient(): MatrixClient | null {
  return currentMatrixClient() ?? null;
}

/** The current client, or the "Not connected" failure every guarded operation shares. */
export function connectedClient(): MatrixClient {
  const client = matrixClient();
  if (!client) throw new Error('Not connected');
  return client;
}

/** "@alice:velmora.local" → "alice": what stands in wherever a display name is missing. */
export function localpart(userId: string): string {
  const withoutAt = userId.startsWith('@') ? userId.slice(1) : userId;
  const colon = withoutAt.indexOf(':');
  return colon === -1 ? withoutAt : withoutAt.slice(0, colon);
}

/**
 * The member's own display name, else the localpart. The client's `name` is not used: it adds the
 * user id when two members share a name, which the list and the composer do not want.
 */
export function memberDisplayName(member: RoomMember): string {
  return displayNameFrom(member.userId, member.events.member?.getContent());
}

/** memberDisplayName from the content of the member's m.room.member event. */
export function displayNameFrom(userId: string, content: Record<string, unknown> | undefined): string {
  const displayName = content?.displayname;
  return typeof displayName === 'string' && displayName !== '' ? displayName : localpart(userId);
}

/** Where a support engineer switches the per-event lines on in a release build (then reload). */
export const DEBUG_LOGGING_STORAGE_KEY = 'velmora.debugLogging';

function debugSwitchOn(): boolean {
  try {
    return globalThis.localStorage?.getItem(DEBUG_LOGGING_STORAGE_KEY) === '1';
  } catch {
    return false;
  }
}

// Lines written for every event or every rebuild cost more than the work they describe on a large
// account (and the desktop window copies every console line), so release builds keep them off.
let debugLogging = import.meta.env.DEV || debugSwitchOn();
// The Matrix SDK's own logger (loglevel underneath; its typings leave the level setter out) writes
// its sync chatter at debug level: without the switch only its warnings and errors remain.
if (!debugLogging) (sdkLogger as unknown as { setLevel?(level: string, persist: boolean): void }).setLevel?.('warn', false);

export function setDebugLogging(enabled: boolean): void {
  debugLogging = enabled;
}

export function debugLoggingEnabled(): boolean {
  return debugLogging;
}

/** A line for the paths that run per event or per rebuild: written only with debug logging on. */
export function logDebug(message: string, ...values: unknown[]): void {
  if (debugLogging) console.info(`[Velmora] ${message}`, ...values);
}

export function log(message: string, ...values: unknown[]): void {
  console.info(`[Velmora] ${message}`, ...values);
}

export function logWarning(message: string, ...values: unknown[]): void {
  console.warn(`[Velmora] ${message}`, ...values);
}

export function logError(message: string, ...values: unknown[]): void {
  console.error(`[Velmora] ${message}`, ...values);
}
