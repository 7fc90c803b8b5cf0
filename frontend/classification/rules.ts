// The classification rules the views share: ordinals for the change dialog, the gate's threshold,
// the prompt's notices, the export status and the translucent colour variants.
import type { RoomClassification } from './types';
import { findCatalogLevel } from '../store';

/** From this ordinal up a conversation opens only after the acceptance prompt. */
export const PROMPT_ORDINAL = 3;
/** From this ordinal up the prompt adds the notices of the strictest levels. */
export const STRICT_ORDINAL = 5;
/** The dot and label colour of an unclassified conversation or of an event without colour. */
export const NEUTRAL_COLOR = '#8E8E93';

/** Two-digit hex alphas appended to a six-digit level colour. */
export const Alpha = {
  badgeBackground: '15',
  badgeBorder: '40',
  promptTint: '18',
} as const;

export function tint(color: string, alpha: string): string {
  return `${color}${alpha}`;
}

/**
 * The ordinal the change dialog compares: the catalogue's for a known code, 0 for an unknown one,
 * and −1 when there is no code at all, so that classifying an unclassified room never escalates.
 */
export function dialogOrdinal(code: string | null): number {
  if (code === null) return -1;
  return findCatalogLevel(code)?.ordinal ?? 0;
}

export function isEscalation(currentCode: string | null, selectedCode: string | null): boolean {
  if (currentCode === null || selectedCode === null) return false;
  return dialogOrdinal(selectedCode) > dialogOrdinal(currentCode);
}

/** The acceptance prompt's notices, in the order shown. Fixed Dutch texts. */
export function promptNotices(ordinal: number, archiveRequired: boolean): string[] {
  const notices: string[] = [];
  if (archiveRequired) notices.push('Archivering is actief voor dit gesprek.');
  if (ordinal >= PROMPT_ORDINAL) {
    notices.push('Deel informatie alleen binnen geautoriseerde context.', 'Export is beperkt voor dit rubriceringsniveau.');
  }
  if (ordinal >= STRICT_ORDINAL) {
    notices.push('Strengere beveiligingsmaatregelen zijn van toepassing.', 'Notificaties tonen geen berichtinhoud.');
  }
  return notices;
}

/** Export is shown as restricted from the prompt's ordinal up; unclassified rooms are unrestricted. */
export function isExportRestricted(classification: RoomClassification | null): boolean {
  return classification !== null && classification.ordinal >= PROMPT_ORDINAL;
}
