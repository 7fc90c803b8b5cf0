// The first sync as the front end asks for it (frontend/matrix/session.ts: one timeline event per
// room, without the state nothing reads, members lazy-loaded), ready for a /sync query string.
export const FIRST_SYNC_FILTER = encodeURIComponent(JSON.stringify({
  room: { timeline: { limit: 1 }, state: { not_types: ['m.room.join_rules', 'm.room.guest_access', 'm.room.history_visibility'], lazy_load_members: true } },
}));
