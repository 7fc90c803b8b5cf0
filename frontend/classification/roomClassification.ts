// The classification record of one room, read from its `eu.velmora.classification` state and the
// catalogue. The conversation model calls this for every joined room on each list rebuild.
import { EventType } from '../matrix';
import type { RoomStateView } from '../matrix/roomReaders';
import { findCatalogLevel } from '../store';
import { NEUTRAL_COLOR } from './rules';
import type { RoomClassification } from './types';

// A field of the wrong type is treated as absent, so the next source fills in: a colour that is not
// text would otherwise end up in a style, and a label that is not text in the header.
function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

function flag(value: unknown): boolean | undefined {
  return typeof value === 'boolean' ? value : undefined;
}

/**
 * Builds the record from the event content: the event's own values first, then the catalogue entry,
 * then the defaults. A stored `false` is a value. The event's `retentionDays` is deliberately not read:
 * retention is the catalogue's rule, not something a room member can write. Null when the content
 * names no level.
 */
export function classificationFromContent(
  roomId: string,
  content: unknown,
  now: () => Date = () => new Date(),
): RoomClassification | null {
  if (content === null || typeof content !== 'object') return null;
  const fields = content as Record<string, unknown>;
  const code = text(fields.level);
  if (!code) return null;

  const level = findCatalogLevel(code);
  return {
    roomId,
    level: code,
    levelCode: code,
    ordinal: level?.ordinal ?? 0,
    levelLabel: text(fields.levelLabel) ?? level?.label ?? code,
    color: text(fields.color) ?? level?.color ?? NEUTRAL_COLOR,
    federationAllowed: flag(fields.federationAllowed) ?? level?.federationAllowed ?? true,
    archiveRequired: flag(fields.archiveRequired) ?? level?.archivingRequired ?? false,
    retentionDays: level?.retentionDays ?? null,
    setByUserId: text(fields.setBy) ?? 'unknown',
    updatedAt: text(fields.timestamp) ?? now().toISOString(),
  };
}

/** The room's classification, or null when it has none or its state cannot be read. */
export function readRoomClassification(room: RoomStateView): RoomClassification | null {
  try {
    return classificationFromContent(room.roomId, room.stateContent(EventType.Classification));
  } catch {
    return null;
  }
}
