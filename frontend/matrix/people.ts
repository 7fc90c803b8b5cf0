// Members, the user directory and the own profile.
import type { MatrixClient } from 'matrix-js-sdk';
import { connectedClient, logWarning, matrixClient, memberDisplayName } from './client';
import { firstSyncMembers } from './firstSyncList';
import type { DirectoryUser, MemberEntry, OwnProfile } from './types';

export function getJoinedMembers(roomId: string): MemberEntry[] {
  const client = matrixClient();
  const room = client?.getRoom(roomId);
  // Until the client holds its rooms, the list shows them from the first sync's answer.
  if (!room) return client ? firstSyncMembers(client, roomId) : [];
  return room.getJoinedMembers().map((member) => ({ userId: member.userId, displayName: memberDisplayName(member) }));
}

/**
 * Fetches a room's whole member list, once per session (the sync carries only the members it needs,
 * see startSync). True once the list is in; false without the room or when fetching failed, which
 * the next call tries again.
 */
export async function loadRoomMembers(roomId: string, client: MatrixClient | null = matrixClient()): Promise<boolean> {
  const room = client?.getRoom(roomId);
  if (!room) return false;
  try {
    await room.loadMembersIfNeeded();
    return true;
  } catch (error) {
    logWarning('Loading the members of', roomId, 'failed:', error);
    return false;
  }
}

/** Whether the client holds every member of the room. */
export function roomMembersLoaded(roomId: string): boolean {
  return matrixClient()?.getRoom(roomId)?.membersLoaded() ?? false;
}

export async function searchUsers(term: string, limit = 10): Promise<DirectoryUser[]> {
  const client = connectedClient();
  const { results } = await client.searchUserDirectory({ term, limit });
  return results.map((user) => ({
    userId: user.user_id,
    displayName: user.display_name ?? null,
    avatarUrl: user.avatar_url ?? null,
  }));
}

export async function getOwnProfile(): Promise<OwnProfile> {
  const client = connectedClient();
  const userId = client.getUserId();
  if (!userId) throw new Error('Not logged in');
  const profile = await client.getProfileInfo(userId);
  return { displayName: profile.displayname ?? null, avatarUrl: profile.avatar_url ?? null };
}

export async function setOwnDisplayName(name: string): Promise<void> {
  await connectedClient().setDisplayName(name);
}

export async function setOwnAvatarUrl(contentUri: string): Promise<void> {
  await connectedClient().setAvatarUrl(contentUri);
}
