// Creating, finding, joining and leaving rooms, and the record of direct conversations in m.direct.
import { EventType as SdkEventType, Preset, Visibility, type MatrixClient } from 'matrix-js-sdk';
import { Membership } from './eventTypes';
import { connectedClient, log, logWarning, matrixClient } from './client';

type DirectMap = Record<string, string[]>;

function directMap(client: MatrixClient): DirectMap | undefined {
  return client.getAccountData(SdkEventType.Direct)?.getContent<DirectMap>();
}

export async function createRoom(name: string, topic?: string, isDirect = false): Promise<string> {
  const client = connectedClient();
  log('Creating room:', name);
  const { room_id: roomId } = await client.createRoom({
    name,
    ...(topic !== undefined ? { topic } : {}),
    visibility: Visibility.Private,
    preset: Preset.PrivateChat,
    is_direct: isDirect,
  });
  log('Room created:', roomId);
  return roomId;
}

/** The first room recorded for that user in m.direct that the own user has actually joined. */
export function findExistingDirectRoom(userId: string): string | null {
  const client = matrixClient();
  if (!client) return null;
  try {
    const roomIds = directMap(client)?.[userId];
    if (!Array.isArray(roomIds)) return null;
    const roomId = roomIds.find((id) => client.getRoom(id)?.getMyMembership() === Membership.Join);
    if (!roomId) return null;
    log('Found existing DM with', userId, '→', roomId);
    return roomId;
  } catch (error) {
    logWarning('Error finding existing DM:', error);
    return null;
  }
}

export async function openDirectRoom(userId: string): Promise<string> {
  const client = connectedClient();
  const existing = findExistingDirectRoom(userId);
  if (existing) {
    log('Reusing existing DM room:', existing);
    return existing;
  }
  log('Creating DM with:', userId);
  const { room_id: roomId } = await client.createRoom({
    is_direct: true,
    invite: [userId],
    preset: Preset.TrustedPrivateChat,
    visibility: Visibility.Private,
  });
  await recordDirectRoom(client, userId, roomId);
  log('DM created:', roomId);
  return roomId;
}

// A read-modify-write of the whole map: a change made elsewhere in between is overwritten. The raw
// write is used because the client's own one retries and waits for the change to come back by sync.
async function recordDirectRoom(client: MatrixClient, userId: string, roomId: string): Promise<void> {
  try {
    const map: DirectMap = { ...(directMap(client) ?? {}) };
    map[userId] = [...(map[userId] ?? []), roomId];
    await client.setAccountDataRaw(SdkEventType.Direct, map);
  } catch (error) {
    logWarning('Could not set m.direct account data:', error);
  }
}

export async function inviteUser(roomId: string, userId: string): Promise<void> {
  const client = connectedClient();
  log('Inviting', userId, 'to', roomId);
  await client.invite(roomId, userId);
  log('Invite sent');
}

export async function deleteRoom(roomId: string): Promise<void> {
  const client = connectedClient();
  await client.leave(roomId);
  try {
    await client.forget(roomId);
  } catch {
    // The room is left; the server keeping it in the forgotten list does not matter to the user.
  }
  log('Deleted room:', roomId);
}
