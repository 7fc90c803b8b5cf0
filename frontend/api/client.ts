import { config } from '../app/config';

/** A request the backend answered with a status outside 200–299. */
export class ApiError extends Error {
  readonly status: number;

  constructor(message: string, status: number) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
  }
}

/** A request the backend did not answer within the time-out. */
export class ApiTimeoutError extends Error {
  constructor(path: string, timeoutMs: number) {
    // "timed out" is what the dialogs' error text mapping recognises.
    super(`Backend request ${path} timed out after ${Math.round(timeoutMs / 1000)} s`);
    this.name = 'ApiTimeoutError';
  }
}

export interface ApiRequestOptions {
  method?: string;
  body?: string;
  headers?: Record<string, string>;
}

/**
 * Gives a current identity-provider token: renewed first when it is close to expiry, or always with
 * `force`. Nothing when no token can be had (the provider has then started a new sign-in).
 */
export type ApiTokenSource = (options?: { force?: boolean }) => Promise<string | undefined>;

/** How long a request may go unanswered, body included, before it fails. */
export const API_TIMEOUT_MS = 30_000;

// The sign-in's access token, held in memory only for the document's lifetime. The identity provider
// renews its token every few minutes; with a token source set, each request asks it for the current
// one, so the stored token is only what the source last gave (or what sign-in set).
let storedToken: string | null = null;
let tokenSource: ApiTokenSource | null = null;

export function setApiToken(token: string | null): void {
  storedToken = token;
}

export function setApiTokenSource(source: ApiTokenSource | null): void {
  tokenSource = source;
}

/** Options that send this token instead of the stored one. */
export function bearerOverride(token: string): ApiRequestOptions {
  return { headers: { Authorization: `Bearer ${token}` } };
}

function explicitAuthorization(headers: Record<string, string>): string | undefined {
  for (const [name, value] of Object.entries(headers)) {
    if (name.toLowerCase() === 'authorization') return value;
  }
  return undefined;
}

function errorMessage(status: number, text: string): string {
  try {
    const parsed: unknown = JSON.parse(text);
    if (parsed && typeof parsed === 'object') {
      const { error, Error: upper } = parsed as { error?: unknown; Error?: unknown };
      if (error) return String(error);
      if (upper) return String(upper);
    }
  } catch {
    // Not JSON (an HTML error page, say): the status alone describes it.
  }
  return `API error: ${status}`;
}

/** The source's token, remembered; nothing when it has none. */
async function renewedToken(force: boolean): Promise<string | undefined> {
  const token = await tokenSource?.({ force });
  if (token) storedToken = token;
  return token;
}

/** One attempt: the answer's status and body text, failing with `ApiTimeoutError` when it takes too long. */
async function send(path: string, options: ApiRequestOptions, token: string | null): Promise<{ status: number; ok: boolean; text: string }> {
  // Precedence of Authorization: the request's own header, else the current token, else none.
  const own = options.headers ?? {};
  const headers = new Headers({ 'Content-Type': 'application/json' });
  for (const [name, value] of Object.entries(own)) headers.set(name, value);
  if (token) headers.set('Authorization', `Bearer ${token}`);
  const explicit = explicitAuthorization(own);
  if (explicit !== undefined) headers.set('Authorization', explicit);

  const limit = API_TIMEOUT_MS;
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), limit);
  try {
    const response = await fetch(`${config.backendUrl}${path}`, {
      method: options.method ?? 'GET',
      body: options.body,
      headers,
      signal: abort.signal,
    });
    return { status: response.status, ok: response.ok, text: await response.text() };
  } catch (failure) {
    if (abort.signal.aborted) throw new ApiTimeoutError(path, limit);
    throw failure;
  } finally {
    clearTimeout(timer);
  }
}

export async function apiRequest<T = unknown>(path: string, options: ApiRequestOptions = {}): Promise<T> {
  // A request with its own Authorization (a specific identity-provider token) is sent as it is.
  const ownToken = explicitAuthorization(options.headers ?? {}) !== undefined;
  let answer = await send(path, options, ownToken ? null : ((await renewedToken(false)) ?? storedToken));
  if (answer.status === 401 && !ownToken && tokenSource) {
    // The token may have been revoked or expired before its time: renew once and try again.
    const renewed = await renewedToken(true);
    if (renewed) answer = await send(path, options, renewed);
  }
  if (!answer.ok) throw new ApiError(errorMessage(answer.status, answer.text), answer.status);
  return JSON.parse(answer.text) as T;
}
