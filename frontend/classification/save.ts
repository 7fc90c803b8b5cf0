// Writing a room's classification: the content of the state event and the save of the change dialog.
import type { MatrixClient } from 'matrix-js-sdk';
import { EventType } from '../matrix';
import { matrixClient } from '../matrix/client';
import { findCatalogLevel } from '../store';
import type { CatalogLevel } from './types';

/** The `eu.velmora.classification` content, in the key order every client writes. */
export interface ClassificationContent {
  level: string;
  levelLabel: string;
  color: string;
  federationAllowed: boolean;
  archiveRequired: boolean;
  retentionDays: number;
  setBy: string;
  justification?: string;
  timestamp: string;
}

export function classificationContent(level: CatalogLevel, setBy: string, justification: string, at: Date): ClassificationContent {
  const reason = justification.trim();
  return {
    level: level.code,
    levelLabel: level.label,
    color: level.color,
    federationAllowed: level.federationAllowed,
    archiveRequired: level.archivingRequired,
    retentionDays: level.retentionDays,
    setBy,
    // A blank reason is no reason: the key is left out rather than written empty.
    ...(reason !== '' && { justification: reason }),
    timestamp: at.toISOString(),
  };
}

/**
 * Failures whose message is a translation key: the dialog shows them in the interface language.
 * Homeserver refusals keep their own message, which the error-text mapping turns into a text.
 */
export const SaveFailure = {
  notConnected: 'common.notConnected',
  invalidLevel: 'classification.invalidLevel',
} as const;

/**
 * Writes the chosen level into the room's state. The code is looked up in the catalogue (without
 * regard to letter case), and the event carries the catalogue's spelling and rules. The header and
 * list change only when the event comes back through sync.
 */
export async function saveRoomClassification(
  roomId: string,
  selectedCode: string,
  justification: string,
  client: MatrixClient | null = matrixClient(),
  now: () => Date = () => new Date(),
): Promise<void> {
  if (!client) throw new Error(SaveFailure.notConnected);
  const level = findCatalogLevel(selectedCode);
  if (!level) throw new Error(SaveFailure.invalidLevel);
  const content = classificationContent(level, client.getUserId() ?? '', justification, now());
  // The SDK's typing knows only the standard state events; ours is a custom one.
  await client.sendStateEvent(roomId, EventType.Classification as never, content as never, '');
}
