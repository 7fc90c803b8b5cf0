// Small RoomSummary fixtures for the workspace's tests and benchmark.
import type { RoomClassification } from '../../classification/types';
import type { RoomSummary } from '../../matrix/types';

export function room(roomId: string, fields: Partial<RoomSummary> = {}): RoomSummary {
  return {
    roomId,
    name: roomId.replace(/^!/, '').split(':')[0],
    isDirect: false,
    classification: null,
    unreadCount: 0,
    memberCount: 2,
    isArchived: false,
    activeCall: null,
    nextMeeting: null,
    ...fields,
  };
}

export function classification(ordinal: number, fields: Partial<RoomClassification> = {}): RoomClassification {
  return {
    roomId: '',
    level: `L${ordinal}`,
    levelCode: `L${ordinal}`,
    ordinal,
    levelLabel: `Niveau ${ordinal}`,
    color: '#C0392B',
    federationAllowed: false,
    archiveRequired: ordinal >= 3,
    retentionDays: null,
    setByUserId: '@admin:velmora.local',
    updatedAt: '2026-01-01T00:00:00.000Z',
    ...fields,
  };
}
