// Members, the user directory and the own profile.
import { connectedClient, matrixClient, memberDisplayName } from './client';
import type { DirectoryUser, MemberEntry, OwnProfile } from './types';

export function getJoinedMembers(roomId: string): MemberEntry[] {
  const room = matrixClient()?.getRoom(roomId);
  if (!room) return [];
  return room.getJoinedMembers().map((member) => ({ userId: member.userId, displayName: memberDisplayName(member) }));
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
