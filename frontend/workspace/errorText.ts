// Turns a failed dialog action into something a user can read. The Matrix client's refusals look like
// "MatrixError: [403] You are not invited (https://...)", our own send path says "Matrix send failed (500): ...",
// and a dropped connection surfaces as the browser's "Failed to fetch". The result is either a catalogue key
// of the `errors` group or the original message; callers pass it through translation, which leaves a plain
// message unchanged.

const STATUS_IN_BRACKETS = /\[\d{3}\]/;

interface Rule {
  key: string;
  matches(message: string, lower: string): boolean;
}

// Order matters: the first matching rule wins (a power-level refusal also carries "[403]").
const RULES: readonly Rule[] = [
  { key: 'errors.powerLevel', matches: (m) => m.includes('user_level') && m.includes('send_level') },
  {
    key: 'errors.forbidden',
    matches: (m, l) => m.includes('[403]') || l.includes('forbidden') || (l.includes('permission') && m.includes('Matrix')),
  },
  { key: 'errors.notFound', matches: (m) => m.includes('[404]') || m.includes('M_NOT_FOUND') },
  { key: 'errors.rateLimit', matches: (m) => m.includes('[429]') },
  { key: 'errors.serverError', matches: (m) => ['[500]', '[502]', '[503]'].some((code) => m.includes(code)) },
  { key: 'errors.network', matches: (_m, l) => l.includes('network') || l.includes('fetch') },
  { key: 'errors.timeout', matches: (_m, l) => l.includes('timeout') || l.includes('timed out') },
  {
    key: 'errors.saveFailed',
    matches: (m) => m.startsWith('MatrixError') || m.includes('://') || STATUS_IN_BRACKETS.test(m),
  },
];

function messageOf(failure: unknown): string | null {
  if (failure instanceof Error) return failure.message;
  // Errors that crossed a realm or were rebuilt by a library are plain objects with a message.
  if (typeof failure === 'object' && failure !== null && typeof (failure as { message?: unknown }).message === 'string') {
    return (failure as { message: string }).message;
  }
  return null;
}

/** The catalogue key for a failure, or the failure's own message when no rule applies. */
export function errorTextKey(failure: unknown): string {
  const message = messageOf(failure);
  // An empty message would show an empty error box: treat it like a failure without one.
  if (!message) return 'errors.generic';
  const lower = message.toLowerCase();
  return RULES.find((rule) => rule.matches(message, lower))?.key ?? message;
}
