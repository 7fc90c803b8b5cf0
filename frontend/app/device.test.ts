import { platformFromUserAgent, readOrCreateDeviceId } from './device';

afterEach(() => localStorage.clear());

it('creates a "VM-" label once and reads it back on later starts', () => {
  localStorage.clear();
  const created = readOrCreateDeviceId(() => 0.123456789);
  expect(created).toMatch(/^VM-[0-9A-Z]{1,8}$/);
  expect(created).toBe(`VM-${(0.123456789).toString(36).slice(2, 10).toUpperCase()}`);
  expect(localStorage.getItem('velmora_device_id')).toBe(created);
  expect(readOrCreateDeviceId(() => 0.9)).toBe(created);
  // A draw with few base-36 digits gives a shorter label.
  localStorage.clear();
  expect(readOrCreateDeviceId(() => 0.5)).toBe('VM-I');
});

it.each([
  ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)', 'iOS'],
  ['Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)', 'iOS'],
  ['Mozilla/5.0 (Linux; Android 14; Pixel 8)', 'Android'],
  ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/120.0', 'Windows'],
  ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'macOS'],
  ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'Linux'],
  ['curl/8.0', 'Unknown'],
])('%s is %s', (userAgent, platform) => {
  expect(platformFromUserAgent(userAgent)).toBe(platform);
});
