import { buildMemberList, CREATOR_POWER, initial, privilegedCreators } from './members';

const m = (userId: string, displayName = userId.slice(1, 2)) => ({ userId, displayName });

describe('member list of the room panel', () => {
  it('sorts joined members by power from the users map, keeps ties in order, then adds the invited', () => {
    const list = buildMemberList(
      [m('@a'), m('@b'), m('@c'), m('@d')],
      [m('@e'), m('@f')],
      { '@c': 100, '@b': 50, '@d': 50, '@e': 100 },
    );
    expect(list.map((e) => [e.userId, e.membership, e.powerLevel])).toEqual([
      ['@c', 'joined', 100],
      ['@b', 'joined', 50],
      ['@d', 'joined', 50],
      ['@a', 'joined', 0],
      // An invited member's power is 0 even when the map names them.
      ['@e', 'invited', 0],
      ['@f', 'invited', 0],
    ]);
  });

  it.each([
    ['no users map', undefined],
    ['a map that is not an object', 'admins'],
    ['a power that is not a number', { '@a': '100' }],
  ])('counts power 0 with %s', (_case, users) => {
    expect(buildMemberList([m('@a')], [], users)[0].powerLevel).toBe(0);
  });

  it('ranks the creators of a room whose version gives them power above every power in the map', () => {
    const creators = privilegedCreators({ sender: '@a', content: { room_version: '12', additional_creators: ['@b', 7] } });
    expect(creators).toEqual(['@a', '@b']);
    const list = buildMemberList([m('@c'), m('@b'), m('@a')], [], { '@c': 100 }, creators);
    expect(list.map((e) => [e.userId, e.powerLevel])).toEqual([
      ['@b', CREATOR_POWER],
      ['@a', CREATOR_POWER],
      ['@c', 100],
    ]);
  });

  it.each([
    ['room version 11', { sender: '@a', content: { room_version: '11' } }],
    ['no room version (version 1)', { sender: '@a', content: {} }],
    ['an unstable version name', { sender: '@a', content: { room_version: 'org.example.12' } }],
    ['no create event', undefined],
  ])('names no privileged creators for %s', (_case, create) => {
    expect(privilegedCreators(create)).toEqual([]);
  });

  it.each([
    ['Bob', 'B'],
    ['émile', 'É'],
    ['😀 smile', '😀'],
    ['', '?'],
  ])('the circle of %j shows %j', (name, letter) => {
    expect(initial(name)).toBe(letter);
  });
});
