// Access to the one current Matrix client. Operations look it up at the moment they run and never
// keep it, so a client replaced by a token renewal is picked up by the very next call.
import type { MatrixClient, RoomMember } from 'matrix-js-sdk';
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
  const displayName = member.events.member?.getContent().displayname;
  return typeof displayName === 'string' && displayName !== '' ? displayName : localpart(member.userId);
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
