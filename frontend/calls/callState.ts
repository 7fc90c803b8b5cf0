// The room's `eu.velmora.call` state: who last joined or left writes it, and the conversation model
// reads it as a flag so that other members see a join button and get the incoming-call prompt.
import { EventType } from '../matrix';
import { connectedClient } from '../matrix/client';
import type { RoomStateView } from '../matrix/roomReaders';
import type { ActiveCall } from './types';

export type CallStateContent =
  | { active: true; livekit_room: string; server_url: string; started_at: string }
  | { active: false; livekit_room: string; server_url: string; ended_at: string };

export function callStateContent(livekitRoom: string, serverUrl: string, active: boolean, now: Date = new Date()): CallStateContent {
  const at = now.toISOString();
  return active
    ? { active: true, livekit_room: livekitRoom, server_url: serverUrl, started_at: at }
    : { active: false, livekit_room: livekitRoom, server_url: serverUrl, ended_at: at };
}

export async function setCallState(roomId: string, livekitRoom: string, serverUrl: string, active: boolean): Promise<void> {
  const client = connectedClient();
  await client.sendStateEvent(roomId, EventType.Call as never, callStateContent(livekitRoom, serverUrl, active) as never, '');
}

/** Only a literal true counts as a running call; anything else, and unreadable state, is no call. */
export function activeCallFromContent(content: unknown): ActiveCall | null {
  if (content === null || typeof content !== 'object') return null;
  const fields = content as Record<string, unknown>;
  if (fields.active !== true) return null;
  return { livekitRoom: String(fields.livekit_room ?? ''), serverUrl: String(fields.server_url ?? '') };
}

export function readActiveCall(room: RoomStateView): ActiveCall | null {
  try {
    return activeCallFromContent(room.stateContent(EventType.Call));
  } catch {
    return null;
  }
}
