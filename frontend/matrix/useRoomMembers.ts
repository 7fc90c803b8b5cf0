// Views that list a room's members (the members panel, the call's invite list) ask for the whole
// list when they open and read the members again once it has come.
import { useEffect, useState } from 'react';
import { loadRoomMembers, roomMembersLoaded } from './people';

/** Changes (and so re-renders the view) once the room's whole member list is in. */
export function useRoomMembersLoaded(roomId: string | null): boolean {
  const [loaded, setLoaded] = useState(() => !!roomId && roomMembersLoaded(roomId));
  useEffect(() => {
    if (!roomId) return;
    let current = true;
    setLoaded(roomMembersLoaded(roomId));
    void loadRoomMembers(roomId).then((done) => {
      if (current && done) setLoaded(true);
    });
    return () => {
      current = false;
    };
  }, [roomId]);
  return loaded;
}
