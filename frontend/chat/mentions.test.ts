import { buildMentionPayload, filterMentionSuggestions, findMentionQuery, insertMention } from './mentions';

describe('findMentionQuery', () => {
  it.each([
    ['"@" alone', 'hoi @', { query: '', atIndex: 4 }],
    ['"@" and letters', 'hoi @al', { query: 'al', atIndex: 4 }],
    ['digits and "_" are word characters', '@a_1', { query: 'a_1', atIndex: 0 }],
    ['a blank after the word ends the query', '@al ', null],
    ['an accented letter is no word character', '@josé', null],
    ['no "@"', 'hoi', null],
  ])('%s', (_name, text, expected) => {
    expect(findMentionQuery(text)).toEqual(expected);
  });
});

describe('filterMentionSuggestions', () => {
  const members = Array.from({ length: 8 }, (_, i) => ({ userId: `@user${i}:x`, displayName: `User ${i}` }));
  const people = [
    { userId: '@alice:x', displayName: 'Alice' },
    { userId: '@bob:x', displayName: 'Albert Bob' },
    { userId: '@carol:x', displayName: 'Carol' },
  ];
  it('an empty query lists at most six members, in member order', () => {
    expect(filterMentionSuggestions(members, '').map((m) => m.userId)).toEqual(members.slice(0, 6).map((m) => m.userId));
  });
  it.each([
    ['two names beginning alike', 'Al', ['@alice:x', '@bob:x']],
    ['by user id, in lower case', 'CAROL', ['@carol:x']],
    ['inside a name', 'bob', ['@bob:x']],
    ['nobody', 'zz', []],
  ])('%s', (_name, query, expected) => {
    expect(filterMentionSuggestions(people, query).map((m) => m.userId)).toEqual(expected);
  });
});

it('insertMention puts the name and a blank in place of the query and the caret after the blank', () => {
  expect(insertMention('hi @al, ok', { query: 'al', atIndex: 3 }, 'Alice')).toEqual({ text: 'hi @Alice , ok', caret: 10 });
});

describe('buildMentionPayload', () => {
  const memory = new Map([
    ['Alice', '@alice:velmora.local'],
    ['Bob', '@bob:velmora.local'],
  ]);
  const link = (id: string, name: string) => `<a href="https://matrix.to/#/${encodeURIComponent(id)}">@${name}</a>`;

  it.each([
    ['one name', 'hi @Alice', ['@alice:velmora.local'], `hi ${link('@alice:velmora.local', 'Alice')}`],
    [
      'markup characters outside the link are escaped',
      'a < b & "c" > @Bob',
      ['@bob:velmora.local'],
      `a &lt; b &amp; &quot;c&quot; &gt; ${link('@bob:velmora.local', 'Bob')}`,
    ],
    [
      'ids in the order remembered, every occurrence linked',
      '@Bob @Alice @Bob',
      ['@alice:velmora.local', '@bob:velmora.local'],
      `${link('@bob:velmora.local', 'Bob')} ${link('@alice:velmora.local', 'Alice')} ${link('@bob:velmora.local', 'Bob')}`,
    ],
  ])('%s', (_name, text, ids, formatted) => {
    expect(buildMentionPayload(text, memory)).toEqual({ body: text, formattedBody: formatted, mentionedUserIds: ids });
  });

  it('a remembered name deleted from the text, or typed without "@", gives plain text', () => {
    expect(buildMentionPayload('hi Alice', memory)).toBeNull();
    expect(buildMentionPayload('hi there', memory)).toBeNull();
  });

  it('the longest remembered name wins at an "@"', () => {
    const names = new Map([
      ['Jan', '@jan:x'],
      ['Jan de Vries', '@jdv:x'],
    ]);
    expect(buildMentionPayload('@Jan de Vries', names)?.formattedBody).toBe(link('@jdv:x', 'Jan de Vries'));
  });

  it('a name with markup characters is escaped inside the link text', () => {
    const names = new Map([['<b>', '@evil:x']]);
    expect(buildMentionPayload('@<b>', names)?.formattedBody).toBe(`<a href="https://matrix.to/#/%40evil%3Ax">@&lt;b&gt;</a>`);
  });
});
