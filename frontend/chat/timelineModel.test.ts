import {
  applyEdit,
  applyFinalEventId,
  applyReactions,
  applyRedaction,
  buildTimeline,
  collectReactions,
  collectReactionsFor,
  insertMessages,
  keepUnchangedRows,
} from './timelineModel';
import { BOB, CAROL, ME, RoomFixture } from './testing/room';

async function conversation() {
  const f = new RoomFixture();
  await f.live(f.join(ME, 'Alice A'), f.join(BOB, 'Bob B'), f.join(CAROL));
  return f;
}

describe('which events become rows', () => {
  it('only messages, not edits, reactions, state or custom events', async () => {
    const f = await conversation();
    await f.live(
      f.text(BOB, 'one', {}, '$one'),
      f.reaction(ME, '$one', '👍'),
      f.edit(BOB, '$one', 'one, edited'),
      f.event({ type: 'eu.velmora.call', sender: BOB, state_key: '', content: { active: true } }),
      f.event({ type: 'm.room.encrypted', sender: BOB, content: { algorithm: 'x' } }),
      f.text(CAROL, 'two', {}, '$two'),
    );
    const list = buildTimeline(f.room, ME);
    expect(list.map((m) => [m.eventId, m.body, m.edited])).toEqual([
      ['$one', 'one, edited', true],
      ['$two', 'two', false],
    ]);
    expect(list[1].senderDisplayName).toBe('carol');
  });

  it('an edit by another user than the author is ignored when the list is built', async () => {
    const f = await conversation();
    await f.live(f.text(BOB, 'original', {}, '$o'), f.edit(ME, '$o', 'forged'));
    expect(buildTimeline(f.room, ME).map((m) => [m.body, m.edited])).toEqual([['original', false]]);
  });
});

describe('message fields', () => {
  it.each([
    ['m.image', 'image'],
    ['m.video', 'video'],
    ['m.audio', 'audio'],
    ['m.file', 'file'],
    ['m.notice', 'notice'],
    ['m.emote', 'text'],
    [undefined, 'text'],
  ])('msgtype %s is shown as %s', async (msgtype, type) => {
    const f = await conversation();
    await f.live(f.event({ type: 'm.room.message', sender: BOB, content: { msgtype, body: 'b' } }));
    expect(buildTimeline(f.room, ME)[0].type).toBe(type);
  });

  it('media rows take url, filename (else body) and info', async () => {
    const f = await conversation();
    await f.live(
      f.event({
        type: 'm.room.message',
        sender: BOB,
        content: { msgtype: 'm.image', body: 'cat', url: 'mxc://velmora.local/abc', info: { mimetype: 'image/png', w: 640, h: 480, size: 1234, thumbnail_url: 'mxc://velmora.local/t' } },
      }),
      f.event({ type: 'm.room.message', sender: BOB, content: { msgtype: 'm.text', body: 'plain', url: 'mxc://x/y' } }),
    );
    const [image, text] = buildTimeline(f.room, ME);
    expect(image).toMatchObject({
      mediaUrl: 'mxc://velmora.local/abc',
      filename: 'cat',
      mediaInfo: { mimetype: 'image/png', w: 640, h: 480, size: 1234, thumbnailUrl: 'mxc://velmora.local/t' },
    });
    expect(text.mediaUrl).toBeUndefined();
    expect(text.filename).toBeUndefined();
  });

  it('a reply loses its quoted fallback and quotes its target, cut at 200 characters', async () => {
    const f = await conversation();
    const long = 'x'.repeat(250);
    await f.live(
      f.text(BOB, `> earlier\n\n${long}`, { 'm.relates_to': { 'm.in_reply_to': { event_id: '$gone' } } }, '$target'),
      f.text(ME, '> <@bob> quoted\n> second\n\nthe answer', { 'm.relates_to': { 'm.in_reply_to': { event_id: '$target' } } }),
      f.text(ME, 'to nowhere', { 'm.relates_to': { 'm.in_reply_to': { event_id: '$unknown' } } }),
    );
    const [, answer, orphan] = buildTimeline(f.room, ME);
    expect(answer.body).toBe('the answer');
    expect(answer.replyTo).toEqual({ eventId: '$target', sender: BOB, senderDisplayName: 'Bob B', body: `${'x'.repeat(200)}…` });
    expect(orphan.replyTo).toEqual({ eventId: '$unknown', sender: '', senderDisplayName: '...', body: '' });
  });

  it('a reply quotes the original text of an edited target', async () => {
    const f = await conversation();
    await f.live(
      f.text(BOB, 'first words', {}, '$t'),
      f.edit(BOB, '$t', 'second words'),
      f.text(ME, 'ok', { 'm.relates_to': { 'm.in_reply_to': { event_id: '$t' } } }),
    );
    expect(buildTimeline(f.room, ME)[1].replyTo?.body).toBe('first words');
  });

  it.each([
    ['a receipt on the early message, made then', (early: number) => ['$early', early], ['read', 'sent']],
    ['a receipt on the early message with a later time', (_e: number, late: number) => ['$early', late], ['read', 'read']],
    ['a receipt on the late message', (_e: number, late: number) => ['$late', late], ['read', 'read']],
    ['no receipt', null, ['sent', 'sent']],
  ] as const)('own messages and %s', async (_name, receiptAt, expected) => {
    const f = await conversation();
    await f.live(f.text(ME, 'early', {}, '$early'), f.text(ME, 'late', {}, '$late'));
    const early = f.room.findEventById('$early')!.getTs();
    const late = f.room.findEventById('$late')!.getTs();
    if (receiptAt) {
      const [eventId, ts] = receiptAt(early, late);
      f.room.addReceipt(f.event({ type: 'm.receipt', sender: '', content: { [eventId]: { 'm.read': { [CAROL]: { ts } } } } }));
    }
    // The own receipt never counts.
    f.room.addReceipt(f.event({ type: 'm.receipt', sender: '', content: { $late: { 'm.read': { [ME]: { ts: late } } } } }));
    expect(buildTimeline(f.room, ME).map((m) => m.readStatus)).toEqual(expected);
  });

  it('other people\'s messages have no read status', async () => {
    const f = await conversation();
    await f.live(f.text(BOB, 'theirs'));
    expect(buildTimeline(f.room, ME)[0]).not.toHaveProperty('readStatus');
  });

  it('a redacted message is a deleted row without content', async () => {
    const f = await conversation();
    await f.live(f.text(BOB, 'secret', {}, '$s'));
    await f.live(f.event({ type: 'm.room.redaction', sender: BOB, redacts: '$s', content: {} }));
    expect(buildTimeline(f.room, ME)).toMatchObject([{ eventId: '$s', body: '', redacted: true, type: 'text' }]);
  });
});

describe('collectReactions', () => {
  it('counts each user once per key, keys in the order first seen', async () => {
    const f = await conversation();
    await f.live(
      f.text(BOB, 'vote', {}, '$m'),
      f.reaction(ME, '$m', '👍'),
      f.reaction(ME, '$m', '👍'),
      f.reaction(CAROL, '$m', '🔥'),
      f.reaction(CAROL, '$m', '👍'),
      f.event({ type: 'm.reaction', sender: BOB, content: { 'm.relates_to': { rel_type: 'm.annotation', event_id: '$m' } } }),
    );
    expect(collectReactions(f.room).get('$m')).toEqual([
      { key: '👍', senders: [ME, CAROL] },
      { key: '🔥', senders: [CAROL] },
    ]);
    expect(buildTimeline(f.room, ME)[0].reactions).toHaveLength(2);
  });

  it('the aggregation for a few messages equals the whole room\'s for it', async () => {
    const f = await conversation();
    await f.live(
      f.text(BOB, 'a', {}, '$a'),
      f.text(BOB, 'b', {}, '$b'),
      f.reaction(ME, '$a', '👍'),
      f.reaction(CAROL, '$b', '🔥'),
      f.reaction(CAROL, '$a', '👍'),
      f.reaction(CAROL, '$a', '😂'),
    );
    const whole = collectReactions(f.room);
    const some = collectReactionsFor(f.room, new Set(['$a', '$none']));
    expect([...some]).toEqual([['$a', whole.get('$a')]]);
  });

  it('a message without reactions has no reactions field', async () => {
    const f = await conversation();
    await f.live(f.text(BOB, 'quiet'));
    expect(buildTimeline(f.room, ME)[0]).not.toHaveProperty('reactions');
  });
});

describe('live updates', () => {
  async function listOf(...bodies: [string, string, string][]) {
    const f = await conversation();
    await f.live(...bodies.map(([sender, body, id]) => f.text(sender, body, {}, id)));
    return { f, list: buildTimeline(f.room, ME) };
  }

  it('an edit by the author changes only the text; by anybody else nothing', async () => {
    const { f, list } = await listOf([BOB, 'hello', '$h'], [ME, 'mine', '$mine']);
    const byAuthor = applyEdit(list, f.edit(BOB, '$h', 'hello again'));
    expect(byAuthor[0]).toMatchObject({ body: 'hello again', edited: true });
    expect(byAuthor[1]).toBe(list[1]);
    expect(applyEdit(list, f.edit(CAROL, '$h', 'forged'))).toBe(list);
    expect(applyEdit(list, f.edit(BOB, '$unknown', 'x'))).toBe(list);
  });

  it('new rows go to the start for history, the end for live events, and never twice', async () => {
    const { list } = await listOf([BOB, 'b', '$b'], [BOB, 'c', '$c']);
    const row = (eventId: string) => ({ ...list[0], eventId });
    expect(insertMessages(list, [row('$0'), row('$a'), row('$a')], true).map((m) => m.eventId)).toEqual(['$0', '$a', '$b', '$c']);
    expect(insertMessages(list, [row('$d'), row('$c')], false).map((m) => m.eventId)).toEqual(['$b', '$c', '$d']);
    expect(insertMessages(list, [list[1]], false)).toBe(list);
  });

  it('a new aggregation touches only the rows whose reactions changed', async () => {
    const { f, list } = await listOf([BOB, 'b', '$b'], [BOB, 'c', '$c']);
    expect(applyReactions(list, collectReactions(f.room))).toBe(list);
    await f.live(f.reaction(ME, '$c', '🔥'));
    const next = applyReactions(list, collectReactions(f.room));
    expect(next[0]).toBe(list[0]);
    expect(next[1].reactions).toEqual([{ key: '🔥', senders: [ME] }]);
  });

  it('a list built again keeps the rows that read the same, and is the same list when none changed', async () => {
    const { f, list } = await listOf([BOB, 'b', '$b'], [CAROL, 'c', '$c']);
    expect(keepUnchangedRows(list, buildTimeline(f.room, ME))).toBe(list);
    await f.live(f.join(CAROL, 'Carol C'));
    const next = keepUnchangedRows(list, buildTimeline(f.room, ME));
    expect(next[0]).toBe(list[0]);
    expect(next[1]).toMatchObject({ eventId: '$c', senderDisplayName: 'Carol C' });
    expect(keepUnchangedRows(list, buildTimeline(f.room, ME).slice(1))).toEqual([next[1]]);
  });

  it('a deleted row loses its content at once', async () => {
    const { list } = await listOf([BOB, 'secret', '$s']);
    expect(applyRedaction(list, '$s')[0]).toMatchObject({ eventId: '$s', body: '', redacted: true });
    expect(applyRedaction(list, '$other')).toBe(list);
  });

  it('a pending row takes the id the server gave it', async () => {
    const { list } = await listOf([ME, 'x', '~local1'], [BOB, 'y', '$y']);
    expect(applyFinalEventId(list, '~local1', '$final').map((m) => m.eventId)).toEqual(['$final', '$y']);
    // When the final event already has its own row, the pending one goes.
    expect(applyFinalEventId(list, '~local1', '$y').map((m) => m.eventId)).toEqual(['$y']);
  });
});
