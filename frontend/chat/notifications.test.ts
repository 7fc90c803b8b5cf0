import { formatNotificationAge, notificationPreview, unseenBadgeText } from './notifications';

describe('formatNotificationAge', () => {
  const now = 1_800_000_000_000;
  it.each([
    ['59 seconds', 59_000, 'zojuist'],
    ['61 seconds', 61_000, '1 min'],
    ['59 minutes 59 seconds', 3_599_000, '59 min'],
    ['90 minutes', 90 * 60_000, '1 u'],
    ['23 hours 59 minutes', 86_340_000, '23 u'],
    ['25 hours', 25 * 3_600_000, '1 d'],
    ['ten days', 10 * 86_400_000, '10 d'],
    ['in the future', -5_000, 'zojuist'],
  ])('%s → %s', (_name, age, expected) => {
    expect(formatNotificationAge(now - age, now)).toBe(expected);
  });
});

describe('unseenBadgeText', () => {
  it.each([
    [0, ''],
    [1, '1'],
    [9, '9'],
    [10, '9+'],
    [50, '9+'],
  ])('%i unseen → "%s"', (count, expected) => {
    expect(unseenBadgeText(count)).toBe(expected);
  });
});

describe('notificationPreview', () => {
  const long = 'x'.repeat(100);
  it.each([
    ['unclassified: the first 80 characters', long, null, 'x'.repeat(80)],
    ['ordinal 4: the first 80 characters', 'kort', { ordinal: 4 }, 'kort'],
    ['ordinal 5: no content at all', 'geheim', { ordinal: 5 }, ''],
    ['ordinal 7: no content at all', 'geheim', { ordinal: 7 }, ''],
    ['no body', undefined, null, ''],
    ['an emoji at the cut is kept whole', 'x'.repeat(79) + '👍👍', null, 'x'.repeat(79) + '👍'],
  ])('%s', (_name, body, classification, expected) => {
    expect(notificationPreview(body, classification)).toBe(expected);
  });
});
