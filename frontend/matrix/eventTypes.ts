// Every Matrix event type, membership value and custom event name the front end reads or writes.
// Other folders import these instead of spelling the strings themselves.

export const EventType = {
  RoomMessage: 'm.room.message',
  Reaction: 'm.reaction',
  RoomName: 'm.room.name',
  RoomTopic: 'm.room.topic',
  RoomMember: 'm.room.member',
  RoomCanonicalAlias: 'm.room.canonical_alias',
  RoomRedaction: 'm.room.redaction',
  Typing: 'm.typing',
  Receipt: 'm.receipt',
  Presence: 'm.presence',
  Direct: 'm.direct',
  // Velmora's own room state events.
  Classification: 'eu.velmora.classification',
  Call: 'eu.velmora.call',
  Meeting: 'eu.velmora.meeting',
} as const;
export type EventTypeName = (typeof EventType)[keyof typeof EventType];

export const Membership = {
  Join: 'join',
  Invite: 'invite',
  Leave: 'leave',
  Ban: 'ban',
  Knock: 'knock',
} as const;
export type MembershipValue = (typeof Membership)[keyof typeof Membership];

export const MsgType = {
  Text: 'm.text',
  Image: 'm.image',
  Video: 'm.video',
  Audio: 'm.audio',
  File: 'm.file',
} as const;
export type MsgTypeValue = (typeof MsgType)[keyof typeof MsgType];

export const RelationType = {
  Replace: 'm.replace',
  Annotation: 'm.annotation',
} as const;

export const HTML_FORMAT = 'org.matrix.custom.html';
