// This installation's label and the platform it runs on, fixed when the front end loads; the
// security overview shows them.

export const DEVICE_ID_STORAGE_KEY = 'velmora_device_id';

/**
 * The stored identifier, or a new "VM-" + eight base-36 characters, stored for later starts. It
 * is unrelated to the Matrix session's device id. Unreadable storage gives a label for this load only.
 */
export function readOrCreateDeviceId(random: () => number = Math.random): string {
  try {
    const stored = localStorage.getItem(DEVICE_ID_STORAGE_KEY);
    if (stored) return stored;
  } catch {
    // Fall through to a fresh label.
  }
  // A draw with few digits after the point gives a shorter label; that is accepted.
  const created = `VM-${random().toString(36).slice(2, 10).toUpperCase()}`;
  try {
    localStorage.setItem(DEVICE_ID_STORAGE_KEY, created);
  } catch {
    // Not kept: the next start makes another.
  }
  return created;
}

// The first match wins: Android agents also say "Linux", iPhone and iPad agents also say "Mac".
const PLATFORM_RULES: ReadonlyArray<[RegExp, string]> = [
  [/iPhone|iPad/, 'iOS'],
  [/Android/, 'Android'],
  [/Windows/, 'Windows'],
  [/Mac/, 'macOS'],
  [/Linux/, 'Linux'],
];

export function platformFromUserAgent(userAgent: string): string {
  return PLATFORM_RULES.find(([pattern]) => pattern.test(userAgent))?.[1] ?? 'Unknown';
}

export const deviceId = readOrCreateDeviceId();
export const platformName = platformFromUserAgent(navigator.userAgent);
