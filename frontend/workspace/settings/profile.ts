// The settings view's profile rules: what a blank name saves as, and how an avatar reference is shown.
import { mediaThumbnailUrl } from '../../matrix';

/** A blank name would leave the user nameless in every list; the localpart stands in. */
export function displayNameToSave(text: string, localpart: string): string {
  return text.trim() || localpart;
}

/**
 * How an avatar reference is drawn: a local preview or web address as it is, a content URI through
 * the (authenticated) 160 × 160 crop thumbnail, anything else not at all.
 */
export function avatarSource(reference: string | null): { kind: 'direct' | 'media'; url: string } | null {
  if (!reference) return null;
  if (reference.startsWith('blob:') || reference.startsWith('http')) return { kind: 'direct', url: reference };
  if (reference.startsWith('mxc://')) {
    const url = mediaThumbnailUrl(reference, 160, 160, 'crop');
    return url === null ? null : { kind: 'media', url };
  }
  return null;
}

export function avatarInitial(displayName: string, localpart: string): string {
  return (displayName.charAt(0) || localpart.charAt(0) || '?').toUpperCase();
}
