// Matrix user ids as the dialogs and the list handle them.

/** A full Matrix user id: "@", a localpart without ":", ":", and a server part. */
export const MATRIX_USER_ID = /^@[^:]+:.+$/;

/** The user id's localpart: the part before the first ":", without the leading "@". */
export function localpart(userId: string): string {
  const beforeColon = userId.split(':', 1)[0];
  return beforeColon.startsWith('@') ? beforeColon.slice(1) : beforeColon;
}

/**
 * What the direct chat and invite dialogs send for the typed text: a text starting with "@" is taken as a
 * full id; anything else is a bare name on our own server (even "alice:other", since only a leading "@"
 * marks a full id).
 */
export function completeUserId(text: string, serverName: string): string {
  const trimmed = text.trim();
  return trimmed.startsWith('@') ? trimmed : `@${trimmed}:${serverName}`;
}

/** The letter in a search result's grey circle. */
export function userInitial(userId: string, displayName: string | null): string {
  const source = displayName || userId.slice(userId.startsWith('@') ? 1 : 0);
  return (source.charAt(0) || '?').toUpperCase();
}
