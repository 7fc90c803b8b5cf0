// Starting a conversation with someone on an outside messenger: an ordinary private room, registered
// with the backend as the bridged room for that contact.
import { createBridgeRoom, type Bridge } from '../api';
import { createRoom, invalidateBridgeRoomCache } from '../matrix';

export function bridgeTopic(type: string, contactId: string): string {
  return `Bridge: ${type} — ${contactId}`;
}

export interface ExternalContactDeps {
  createRoom(name: string, topic: string): Promise<string>;
  createBridgeRoom: typeof createBridgeRoom;
  invalidateBridgeRoomCache(): void;
}

const liveDeps: ExternalContactDeps = { createRoom, createBridgeRoom, invalidateBridgeRoomCache };

/**
 * Creates and registers the room and resolves with its id. A refused room creation rejects; a refused
 * registration does not: the room exists and opens as an ordinary conversation.
 */
export async function startExternalConversation(
  bridge: Bridge,
  contactIdText: string,
  displayNameText: string,
  deps: ExternalContactDeps = liveDeps,
): Promise<string> {
  const contactId = contactIdText.trim();
  const displayName = displayNameText.trim();
  const roomId = await deps.createRoom(displayName || contactId, bridgeTopic(bridge.type, contactId));
  try {
    // The classification travels only here; the room itself gets no classification state from us.
    await deps.createBridgeRoom(bridge.id, contactId, displayName || undefined, 'PUBLIC', true, roomId);
  } catch (failure) {
    console.error('[Velmora] Bridge registration failed, Matrix room exists:', failure);
  }
  deps.invalidateBridgeRoomCache();
  return roomId;
}
