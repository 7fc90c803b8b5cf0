// A small in-memory stand-in for the homeserver and backend, answering the real Matrix client's
// HTTP requests through a replaced global fetch. Sync answers are queued by the test; everything
// else is answered by routes the test sets, and every request is recorded.
import { ClientEvent, SyncState, type MatrixClient } from 'matrix-js-sdk';

export interface RecordedRequest {
  method: string;
  url: URL;
  path: string;
  headers: Record<string, string>;
  body: unknown;
  rawBody: string | null;
  /** The client's abort signal: a responder that holds its answer gives up when it fires. */
  signal?: AbortSignal;
}

type Responder = (request: RecordedRequest) => Response | Promise<Response>;

interface Route {
  method: string;
  path: RegExp;
  respond: Responder;
}

export function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

export function matrixError(status: number, errcode: string, error: string): Response {
  return json({ errcode, error }, status);
}

export class FakeHomeserver {
  readonly requests: RecordedRequest[] = [];
  private routes: Route[] = [];
  private syncQueue: Array<object | Responder> = [];
  private syncWaiters: Array<() => void> = [];
  private batch = 0;
  private realFetch = globalThis.fetch;

  install(): this {
    globalThis.fetch = ((input: RequestInfo | URL, init?: RequestInit) => this.handle(input, init)) as typeof fetch;
    return this;
  }

  uninstall(): void {
    globalThis.fetch = this.realFetch;
  }

  /** Answers requests matching method and path; later routes win over earlier ones. */
  on(method: string, path: RegExp, respond: Responder | Response | object): this {
    const responder: Responder =
      typeof respond === 'function'
        ? (respond as Responder)
        : respond instanceof Response
          ? () => respond.clone()
          : () => json(respond);
    this.routes.unshift({ method, path, respond: responder });
    return this;
  }

  /** Queues the next /sync answer: a sync body (next_batch is filled in) or a responder. */
  pushSync(response: object | Responder): void {
    this.syncQueue.push(response);
    this.syncWaiters.splice(0).forEach((wake) => wake());
  }

  requestsTo(method: string, path: RegExp): RecordedRequest[] {
    return this.requests.filter((r) => r.method === method && path.test(r.path));
  }

  private async handle(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
    const url = new URL(typeof input === 'string' || input instanceof URL ? input.toString() : input.url);
    const method = (init?.method ?? 'GET').toUpperCase();
    const headers: Record<string, string> = {};
    new Headers(init?.headers).forEach((value, name) => (headers[name] = value));
    const rawBody = typeof init?.body === 'string' ? init.body : null;
    let body: unknown = init?.body ?? null;
    if (rawBody !== null) {
      try {
        body = JSON.parse(rawBody);
      } catch {
        body = rawBody;
      }
    }
    const request: RecordedRequest = { method, url, path: decodeURIComponent(url.pathname), headers, body, rawBody, signal: init?.signal ?? undefined };
    if (url.pathname === '/_matrix/client/v3/sync') return this.sync(request, init?.signal ?? undefined);
    this.requests.push(request);
    const route = this.routes.find((r) => r.method === method && r.path.test(url.pathname));
    if (route) return route.respond(request);
    return this.defaultAnswer(request);
  }

  private defaultAnswer(request: RecordedRequest): Response {
    const { method, url } = request;
    const path = url.pathname;
    if (path === '/_matrix/client/versions') return json({ versions: ['v1.1', 'v1.11'] });
    if (path.startsWith('/_matrix/client/v3/pushrules')) return json({ global: {} });
    if (method === 'POST' && /\/filter$/.test(path)) return json({ filter_id: 'f1' });
    if (path === '/_matrix/client/v3/capabilities') return json({ capabilities: {} });
    return matrixError(404, 'M_UNRECOGNIZED', `No fake for ${method} ${path}`);
  }

  private async sync(request: RecordedRequest, signal?: AbortSignal): Promise<Response> {
    this.requests.push(request);
    while (this.syncQueue.length === 0) {
      await new Promise<void>((resolve, reject) => {
        const wake = () => resolve();
        this.syncWaiters.push(wake);
        signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')), { once: true });
      });
    }
    const next = this.syncQueue.shift()!;
    if (typeof next === 'function') return (next as Responder)(request);
    this.batch += 1;
    return json({ next_batch: `s${this.batch}`, ...next });
  }
}

/** Resolves when the client reports its next successful sync (first one included). */
export function nextSync(client: MatrixClient): Promise<void> {
  return new Promise((resolve) => {
    const onSync = (state: SyncState) => {
      if (state === SyncState.Prepared || state === SyncState.Syncing) {
        client.off(ClientEvent.Sync, onSync);
        resolve();
      }
    };
    client.on(ClientEvent.Sync, onSync);
  });
}

// ---- Sync body builders ----

let eventCounter = 0;

export interface EventOptions {
  sender?: string;
  ts?: number;
  age?: number;
}

export function timelineEvent(type: string, content: object, options: EventOptions = {}) {
  eventCounter += 1;
  return {
    type,
    content,
    sender: options.sender ?? '@bob:velmora.local',
    event_id: `$e${eventCounter}`,
    origin_server_ts: options.ts ?? Date.now(),
    unsigned: { age: options.age ?? 0 },
  };
}

export function stateEvent(type: string, stateKey: string, content: object, options: EventOptions = {}) {
  return { ...timelineEvent(type, content, options), state_key: stateKey };
}

export function member(userId: string, membership: string, displayname?: string, avatarUrl?: string) {
  const content: Record<string, string> = { membership };
  if (displayname) content.displayname = displayname;
  if (avatarUrl) content.avatar_url = avatarUrl;
  return stateEvent('m.room.member', userId, content, { sender: userId, ts: 1 });
}

export function message(body: string, options: EventOptions = {}, extra: object = {}) {
  return timelineEvent('m.room.message', { msgtype: 'm.text', body, ...extra }, options);
}

export interface JoinedRoomOptions {
  state?: object[];
  timeline?: object[];
  unread?: number;
  ephemeral?: object[];
  prevBatch?: string | null;
}

export function joinedRoom(options: JoinedRoomOptions) {
  return {
    state: { events: options.state ?? [] },
    timeline: { events: options.timeline ?? [], prev_batch: options.prevBatch ?? 'p0', limited: false },
    ephemeral: { events: options.ephemeral ?? [] },
    account_data: { events: [] },
    unread_notifications: { notification_count: options.unread ?? 0, highlight_count: 0 },
  };
}

export function invitedRoom(inviter: string, invitee: string, name?: string) {
  const events: object[] = [
    { type: 'm.room.member', state_key: invitee, sender: inviter, content: { membership: 'invite' } },
  ];
  if (name) events.push({ type: 'm.room.name', state_key: '', sender: inviter, content: { name } });
  return { invite_state: { events } };
}

export function directAccountData(map: Record<string, string[]>) {
  return { account_data: { events: [{ type: 'm.direct', content: map }] } };
}
