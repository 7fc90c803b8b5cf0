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

export interface ApiRequestOptions {
  method?: string;
  body?: string;
  headers?: Record<string, string>;
}

// The sign-in's access token, held in memory only for the document's lifetime.
let storedToken: string | null = null;

export function setApiToken(token: string | null): void {
  storedToken = token;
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

export async function apiRequest<T = unknown>(path: string, options: ApiRequestOptions = {}): Promise<T> {
  // Precedence of Authorization: the request's own header, else the stored token, else none.
  const own = options.headers ?? {};
  const headers = new Headers({ 'Content-Type': 'application/json' });
  for (const [name, value] of Object.entries(own)) headers.set(name, value);
  if (storedToken) headers.set('Authorization', `Bearer ${storedToken}`);
  const explicit = explicitAuthorization(own);
  if (explicit !== undefined) headers.set('Authorization', explicit);

  const response = await fetch(`${config.backendUrl}${path}`, {
    method: options.method ?? 'GET',
    body: options.body,
    headers,
  });
  if (!response.ok) {
    throw new ApiError(errorMessage(response.status, await response.text()), response.status);
  }
  return (await response.json()) as T;
}
