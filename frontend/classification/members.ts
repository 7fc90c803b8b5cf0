// The member list of the room information panel: joined members by power, then the invited ones.
import { EventType as SdkEventType, type MatrixClient } from 'matrix-js-sdk';
import { Membership } from '../matrix';
import { matrixClient, memberDisplayName } from '../matrix/client';

export interface PanelMember {
  userId: string;
  displayName: string;
  membership: 'joined' | 'invited';
  powerLevel: number;
}

/** From this power level up a member carries the "Beheer" chip. */
export const ADMIN_POWER = 100;

/**
 * The power of a room's creators where the room version gives it to them without naming them in the
 * `users` map (version 12 on): above any power the map can give.
 */
export const CREATOR_POWER = Number.MAX_SAFE_INTEGER;

/**
 * The creators that hold the room's highest power by its version: from room version 12 on, the
 * sender of the create event and its `additional_creators`; none in earlier versions, where the
 * `users` map names every power.
 */
export function privilegedCreators(create: { sender?: string; content?: Record<string, unknown> } | undefined): string[] {
  const version = Number(create?.content?.room_version);
  if (!create?.sender || !Number.isInteger(version) || version < 12) return [];
  const additional = Array.isArray(create.content?.additional_creators) ? create.content.additional_creators : [];
  return [create.sender, ...additional.filter((id): id is string => typeof id === 'string')];
}

interface MemberName {
  userId: string;
  displayName: string;
}

/**
 * Joined members sorted by their power in the `users` map, high to low (equal power keeps the
 * given order), then the invited members as given. `users_default` is not consulted: a member
 * who is not named in the map counts as 0. `creators` (see `privilegedCreators`) rank above all.
 */
export function buildMemberList(
  joined: MemberName[],
  invited: MemberName[],
  powerUsers: unknown,
  creators: readonly string[] = [],
): PanelMember[] {
  const users = powerUsers !== null && typeof powerUsers === 'object' ? (powerUsers as Record<string, unknown>) : {};
  const powerOf = (userId: string) => {
    if (creators.includes(userId)) return CREATOR_POWER;
    const value = users[userId];
    return typeof value === 'number' && Number.isFinite(value) ? value : 0;
  };
  const byPower = joined
    .map((member): PanelMember => ({ ...member, membership: 'joined', powerLevel: powerOf(member.userId) }))
    .sort((a, b) => b.powerLevel - a.powerLevel);
  return [...byPower, ...invited.map((member): PanelMember => ({ ...member, membership: 'invited', powerLevel: 0 }))];
}

/** Built from the client's local state only; empty without a client or when it does not hold the room. */
export function readPanelMembers(roomId: string, client: MatrixClient | null = matrixClient()): PanelMember[] {
  const room = client?.getRoom(roomId);
  if (!room) return [];
  const names = (membership: string) =>
    room.getMembersWithMembership(membership).map((m) => ({ userId: m.userId, displayName: memberDisplayName(m) }));
  const powerLevels = room.currentState.getStateEvents(SdkEventType.RoomPowerLevels, '')?.getContent();
  const create = room.currentState.getStateEvents(SdkEventType.RoomCreate, '');
  const creators = privilegedCreators(create ? { sender: create.getSender(), content: create.getContent() } : undefined);
  return buildMemberList(names(Membership.Join), names(Membership.Invite), powerLevels?.users, creators);
}

/** The first character of a name, upper-cased, for the avatar circles; "?" for an empty name. */
export function initial(name: string): string {
  const first = Array.from(name)[0];
  return first ? first.toUpperCase() : '?';
}
