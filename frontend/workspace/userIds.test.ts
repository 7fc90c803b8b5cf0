import { MATRIX_USER_ID, completeUserId, localpart, userInitial } from './userIds';

describe('completeUserId', () => {
  it.each([
    ['alice', '@alice:velmora.local'],
    ['  alice  ', '@alice:velmora.local'],
    // Only a leading "@" marks a full id.
    ['alice:other', '@alice:other:velmora.local'],
    ['@bob:elders.nl', '@bob:elders.nl'],
    ['  @bob:elders.nl ', '@bob:elders.nl'],
  ])('%j becomes %j', (typed, id) => {
    expect(completeUserId(typed, 'velmora.local')).toBe(id);
  });
});

describe('MATRIX_USER_ID', () => {
  it.each([
    ['@alice:velmora.local', true],
    ['@a:b', true],
    ['@alice:', false],
    ['@:velmora.local', false],
    ['alice:velmora.local', false],
    ['@alice', false],
  ])('%j matches: %s', (text, matches) => {
    expect(MATRIX_USER_ID.test(text)).toBe(matches);
  });
});

describe('localpart and initial', () => {
  it.each([
    ['@alice:velmora.local', 'alice'],
    ['@weird:name:server', 'weird'],
    ['bare', 'bare'],
  ])('localpart of %j is %j', (id, part) => {
    expect(localpart(id)).toBe(part);
  });

  it.each([
    ['@alice:velmora.local', 'bob', 'B'],
    ['@alice:velmora.local', null, 'A'],
    ['@alice:velmora.local', '', 'A'],
    ['@', null, '?'],
  ])('initial of %j / %j is %j', (id, name, letter) => {
    expect(userInitial(id, name)).toBe(letter);
  });
});
