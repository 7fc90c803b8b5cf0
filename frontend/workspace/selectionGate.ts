// The conversation selection gate: a conversation classified at ordinal 3 or higher opens only after the
// user has accepted its prompt once in this workspace. Creation dialogs and the notification centre bypass
// the gate on purpose; the list and an accepted incoming call go through it.
import { PROMPT_ORDINAL } from '../classification';
import type { RoomSummary } from '../matrix/types';

export interface AcceptancePrompt {
  roomId: string;
  levelCode: string;
  levelLabel: string;
  color: string;
  ordinal: number;
  roomName: string;
  archiveRequired: boolean;
}

export type GateOutcome =
  | { kind: 'clear' }
  | { kind: 'open'; roomId: string }
  | { kind: 'prompt'; prompt: AcceptancePrompt };

export function gateSelection(
  roomId: string | null,
  rooms: readonly RoomSummary[],
  accepted: ReadonlySet<string>,
): GateOutcome {
  if (roomId === null) return { kind: 'clear' };
  const room = rooms.find((r) => r.roomId === roomId);
  const level = room?.classification;
  if (room && level && level.ordinal >= PROMPT_ORDINAL && !accepted.has(roomId)) {
    return {
      kind: 'prompt',
      prompt: {
        roomId,
        levelCode: level.levelCode,
        levelLabel: level.levelLabel,
        color: level.color,
        ordinal: level.ordinal,
        roomName: room.name,
        archiveRequired: level.archiveRequired,
      },
    };
  }
  return { kind: 'open', roomId };
}
