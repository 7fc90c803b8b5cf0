import { errorTextKey } from './errorText';

describe('errorTextKey', () => {
  it.each([
    ['a thrown string', 'boom', 'errors.generic'],
    ['a thrown number', 42, 'errors.generic'],
    ['undefined', undefined, 'errors.generic'],
    ['an error without text', new Error(''), 'errors.generic'],
  ])('gives the generic text for %s', (_what, failure, key) => {
    expect(errorTextKey(failure)).toBe(key);
  });

  it.each([
    // The power-level refusal also carries [403]; its own row comes first.
    ['MatrixError: [403] user_level (50) < send_level (100)', 'errors.powerLevel'],
    ['MatrixError: [403] You are not invited to this room. (http://127.0.0.1:8008/x)', 'errors.forbidden'],
    ['M_FORBIDDEN: Forbidden', 'errors.forbidden'],
    ['Matrix says: no permission', 'errors.forbidden'],
    // "permission" without "Matrix" (case-sensitive) is not a forbidden text.
    ['matrix says: no permission', 'matrix says: no permission'],
    ['MatrixError: [404] Unknown room (http://x)', 'errors.notFound'],
    ['M_NOT_FOUND', 'errors.notFound'],
    ['MatrixError: [429] Too Many Requests', 'errors.rateLimit'],
    ['MatrixError: [500] Internal', 'errors.serverError'],
    ['Matrix send failed (502): [502] bad gateway', 'errors.serverError'],
    ['[503]', 'errors.serverError'],
    ['Failed to fetch', 'errors.network'],
    ['NetworkError when attempting to fetch resource.', 'errors.network'],
    ['Request Timeout', 'errors.timeout'],
    ['the request timed out', 'errors.timeout'],
    ['MatrixError: something odd', 'errors.saveFailed'],
    ['see https://example.nl/help', 'errors.saveFailed'],
    ['refused with [418]', 'errors.saveFailed'],
    ['Not connected', 'Not connected'],
    ['Gebruiker bestaat niet', 'Gebruiker bestaat niet'],
  ])('maps %j to %s', (message, key) => {
    expect(errorTextKey(new Error(message))).toBe(key);
  });

  it('reads the message of an error-like object from another realm', () => {
    expect(errorTextKey({ message: 'MatrixError: [404] gone' })).toBe('errors.notFound');
  });
});
