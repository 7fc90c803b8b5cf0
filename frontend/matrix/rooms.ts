// Creating, finding, joining and leaving rooms, and the record of direct conversations in m.direct.
import { EventType as SdkEventType, Preset, Visibility, type MatrixClient } from 'matrix-js-sdk';
import { Membership } from './eventTypes';
import { connectedClient, log, logWarning, matrixClient } from './client';

type DirectMap = Record<string, string[]>;

function directMap(client: MatrixClient): DirectMap | undefined {
  return client.getAccountData(SdkEventType.Direct)?.getContent<DirectMap>();
}

// The levels a new room asks for the state events it protects, as homeservers set them by default.
// An override replaces the whole `events` map (Synapse applies it key by key at the top level only),
// so the defaults are restated beside the state that every member may write.
const PROTECTED_STATE_LEVELS: Readonly<Record<string, number>> = {
  'm.room.name': 50,
  'm.room.power_levels': 100,
  'm.room.history_visibility': 100,
  'm.room.canonical_alias': 50,
  'm.room.avatar': 50,
  'm.room.tombstone': 100,
  'm.room.server_acl': 100,
  'm.room.encryption': 100,
};

const memberWritableState = new Set<string>();

/**
 * State that every member of the rooms this client creates may write (a feature whose members each
 * record their own part in the room, such as a running call). Other state keeps the default level.
 */
export function letMembersWriteState(eventType: string): void {
  memberWritableState.add(eventType);
}

function memberStateLevels(): { power_level_content_override?: { events: Record<string, number> } } {
  if (memberWritableState.size === 0) return {};
  const open = Object.fromEntries([...memberWritableState].map((type) => [type, 0]));
  return { power_level_content_override: { events: { ...PROTECTED_STATE_LEVELS, ...open } } };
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
    ...memberStateLevels(),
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
