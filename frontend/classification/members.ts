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

interface MemberName {
  userId: string;
  displayName: string;
}

/**
 * Joined members sorted by their power in the `users` map, high to low (equal power keeps the
 * given order), then the invited members as given. `users_default` is not consulted: a member
 * who is not named in the map counts as 0.
 */
export function buildMemberList(joined: MemberName[], invited: MemberName[], powerUsers: unknown): PanelMember[] {
  const users = powerUsers !== null && typeof powerUsers === 'object' ? (powerUsers as Record<string, unknown>) : {};
  const powerOf = (userId: string) => {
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
  return buildMemberList(names(Membership.Join), names(Membership.Invite), powerLevels?.users);
}

/** The first character of a name, upper-cased, for the avatar circles; "?" for an empty name. */
export function initial(name: string): string {
  const first = Array.from(name)[0];
  return first ? first.toUpperCase() : '?';
}
