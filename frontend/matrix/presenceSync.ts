// Presence beside sliding sync, which carries none: a classic sync that asks for no rooms and no
// account data, so the homeserver answers it with presence alone and as cheaply as a long poll
// can be. The events go to the client's users as the classic sync would deliver them, so the
// listener that shows them reads one source whichever sync runs.
import { ClientEvent, Method, User, type IEvent, type MatrixClient } from 'matrix-js-sdk';
import { logDebug } from './client';

export const PRESENCE_ONLY_FILTER = {
  room: { rooms: [] as string[] },
  account_data: { types: [] as string[] },
};

const LONG_POLL_MS = 30_000;
const MAX_RETRY_DELAY_MS = 30_000;

interface PresenceSyncResponse {
  next_batch: string;
  presence?: { events?: Partial<IEvent>[] };
}

/** Hands one answer's presence events to the client's users. */
export function deliverPresence(client: MatrixClient, events: Partial<IEvent>[]): void {
  const mapEvent = client.getEventMapper();
  for (const raw of events) {
    const event = mapEvent(raw);
    const userId = event.getContent().user_id ?? event.getSender();
    if (typeof userId !== 'string') continue;
    let user = client.store.getUser(userId);
    if (!user) {
      user = User.createUser(userId, client);
      client.store.storeUser(user);
    }
    user.setPresenceEvent(event);
    client.emit(ClientEvent.Event, event);
  }
}

/**
 * Follows presence for as long as `client` runs. Failures wait 1, 2, 4 … 30 s; the loop ends
 * with the client (a token renewal's replacement starts its own).
 */
export async function followPresence(client: MatrixClient): Promise<void> {
  const filter = JSON.stringify(PRESENCE_ONLY_FILTER);
  let since: string | undefined;
  let failures = 0;
  while (client.clientRunning) {
    try {
      const params: Record<string, string> = { filter, timeout: String(since ? LONG_POLL_MS : 0) };
      if (since) params.since = since;
      const response = await client.http.authedRequest<PresenceSyncResponse>(Method.Get, '/sync', params, undefined, {
        localTimeoutMs: LONG_POLL_MS + 10_000,
      });
      failures = 0;
      since = response.next_batch;
      if (client.clientRunning) deliverPresence(client, response.presence?.events ?? []);
    } catch (error) {
      if (!client.clientRunning) return;
      failures += 1;
      logDebug('Presence sync failed:', error);
      await new Promise((resolve) => setTimeout(resolve, Math.min(1000 * 2 ** (failures - 1), MAX_RETRY_DELAY_MS)));
    }
  }
}
