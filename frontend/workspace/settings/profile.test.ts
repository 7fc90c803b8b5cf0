import { avatarInitial, avatarSource, displayNameToSave } from './profile';

it.each([
  ['', 'alice', 'alice'],
  ['   ', 'alice', 'alice'],
  ['  Alice de Vries ', 'alice', 'Alice de Vries'],
])('saving %j as display name sets %j', (text, localpart, expected) => {
  expect(displayNameToSave(text, localpart)).toBe(expected);
});

it.each([
  ['blob:http://127.0.0.1:5173/1234', { kind: 'direct', url: 'blob:http://127.0.0.1:5173/1234' }],
  ['https://example.nl/a.png', { kind: 'direct', url: 'https://example.nl/a.png' }],
  ['data:image/png;base64,AAAA', null],
  ['', null],
  [null, null],
])('avatar %j', (reference, expected) => {
  expect(avatarSource(reference)).toEqual(expected);
});

it('shows a content URI through the 160 px crop thumbnail', () => {
  const source = avatarSource('mxc://velmora.local/abc');
  expect(source?.kind).toBe('media');
  expect(source?.url).toMatch(/\/thumbnail\/velmora\.local\/abc\?.*width=160.*height=160.*method=crop/);
});

it.each([
  ['alice de vries', 'alice', 'A'],
  ['', 'bob', 'B'],
  ['', '', '?'],
])('initial of %j / %j is %s', (name, localpart, initial) => {
  expect(avatarInitial(name, localpart)).toBe(initial);
});
