import { afterEach, describe, expect, it } from 'vitest';
import { joinedRoom, member, json, matrixError } from './testing/fakeHomeserver';
import { ALICE, BOB, signedIn, type TestSession } from './testing/session';
import {
  sendEdit,
  sendFileMessage,
  sendMessage,
  sendPlainText,
  sendReaction,
  sendReply,
  sendRoomEvent,
  sendTypingNotice,
  redactMessage,
} from './messages';
import { makeTxnId } from './content';

const ROOM = '!room:velmora.local';
let session: TestSession;

afterEach(() => session?.end());

async function signedInWithRoom() {
  session = await signedIn({
    rooms: { join: { [ROOM]: joinedRoom({ state: [member(ALICE, 'join', 'Alice'), member(BOB, 'join', 'Bob')] }) } },
  });
  session.server.on('PUT', /\/send\//, { event_id: '$sent' });
  return session;
}

function lastSend() {
  const sends = session.server.requestsTo('PUT', /\/send\//);
  return sends[sends.length - 1];
}

describe('content shapes on the wire', () => {
  const cases: Array<{ name: string; send: () => Promise<void>; type: string; raw: string }> = [
    {
      name: 'file without MIME type',
      send: () => sendFileMessage(ROOM, { name: 'notes', type: '', size: 12 }, 'mxc://velmora.local/a'),
      type: 'm.room.message',
      raw: '{"msgtype":"m.file","body":"notes","url":"mxc://velmora.local/a","filename":"notes","info":{"mimetype":"application/octet-stream","size":12}}',
    },
    {
      name: 'SVG image',
      send: () => sendFileMessage(ROOM, { name: 'logo.svg', type: 'image/svg+xml', size: 3 }, 'mxc://velmora.local/b'),
      type: 'm.room.message',
      raw: '{"msgtype":"m.image","body":"logo.svg","url":"mxc://velmora.local/b","filename":"logo.svg","info":{"mimetype":"image/svg+xml","size":3}}',
    },
    {
      name: 'video and audio files',
      send: async () => {
        await sendFileMessage(ROOM, { name: 'a.ogg', type: 'audio/ogg', size: 1 }, 'mxc://velmora.local/c');
        expect(JSON.parse(lastSend().rawBody!).msgtype).toBe('m.audio');
        await sendFileMessage(ROOM, { name: 'v.mp4', type: 'video/mp4', size: 1 }, 'mxc://velmora.local/d');
      },
      type: 'm.room.message',
      raw: '{"msgtype":"m.video","body":"v.mp4","url":"mxc://velmora.local/d","filename":"v.mp4","info":{"mimetype":"video/mp4","size":1}}',
    },
    {
      name: 'edit',
      send: () => sendEdit(ROOM, '$orig', 'fixed'),
      type: 'm.room.message',
      raw: '{"m.new_content":{"msgtype":"m.text","body":"fixed"},"m.relates_to":{"rel_type":"m.replace","event_id":"$orig"},"msgtype":"m.text","body":"* fixed"}',
    },
    {
      name: 'reply carries only the typed text',
      send: () => sendReply(ROOM, '$orig', 'yes @bob'),
      type: 'm.room.message',
      raw: '{"msgtype":"m.text","body":"yes @bob","m.relates_to":{"m.in_reply_to":{"event_id":"$orig"}}}',
    },
    {
      name: 'reaction',
      send: () => sendReaction(ROOM, '$orig', '👍'),
      type: 'm.reaction',
      raw: '{"m.relates_to":{"rel_type":"m.annotation","event_id":"$orig","key":"👍"}}',
    },
    {
      name: 'plain text on the direct path',
      send: () => sendPlainText(ROOM, 'join the call'),
      type: 'm.room.message',
      raw: '{"msgtype":"m.text","body":"join the call"}',
    },
  ];

  it.each(cases)('$name', async ({ send, type, raw }) => {
    await signedInWithRoom();
    await send();
    const request = lastSend();
    expect(request.path).toMatch(new RegExp(`^/_matrix/client/v3/rooms/${ROOM}/send/${type}/vm_\\d+_[0-9a-z]{6}$`));
    expect(request.rawBody).toBe(raw);
    expect(request.headers.authorization).toBe('Bearer token-1');
    expect(request.headers['content-type']).toBe('application/json');
  });

  it('percent-encodes room id and event type in the address', async () => {
    await signedInWithRoom();
    await sendRoomEvent(ROOM, 'eu.velmora.x/y', {});
    expect(lastSend().url.pathname).toMatch(/^\/_matrix\/client\/v3\/rooms\/!room%3Avelmora\.local\/send\/eu\.velmora\.x%2Fy\//);
  });

  it.each([
    { name: 'mentions', payload: { body: 'hi Bob', formattedBody: 'hi <a href="https://matrix.to/#/@bob:velmora.local">Bob</a>', mentionedUserIds: [BOB] },
      raw: '{"msgtype":"m.text","body":"hi Bob","format":"org.matrix.custom.html","formatted_body":"hi <a href=\\"https://matrix.to/#/@bob:velmora.local\\">Bob</a>","m.mentions":{"user_ids":["@bob:velmora.local"]}}' },
    { name: 'a mention payload with no ids', payload: { body: 'hi', formattedBody: '<b>hi</b>', mentionedUserIds: [] },
      raw: '{"msgtype":"m.text","body":"hi"}' },
    { name: 'no payload', payload: undefined, raw: '{"msgtype":"m.text","body":"hi"}' },
  ])('sendMessage with $name goes through the client with local echo', async ({ payload, raw }) => {
    await signedInWithRoom();
    await sendMessage(ROOM, 'hi', payload);
    const request = lastSend();
    expect(request.rawBody).toBe(raw);
    // The client's own transaction id, not ours.
    expect(request.path).not.toMatch(/\/vm_/);
    const echoed = session.client.getRoom(ROOM)!.getLiveTimeline().getEvents().at(-1)!;
    expect(echoed.getContent().body).toBe(payload?.body ?? 'hi');
  });
});

describe('direct send failures', () => {
  it('reports status and the server text', async () => {
    await signedInWithRoom();
    session.server.on('PUT', /\/send\//, () => matrixError(403, 'M_FORBIDDEN', 'You are not in this room'));
    await expect(sendPlainText(ROOM, 'x')).rejects.toThrow(
      'Matrix send failed (403): {"errcode":"M_FORBIDDEN","error":"You are not in this room"}',
    );
  });

  it('makes a fresh transaction id for every send', async () => {
    await signedInWithRoom();
    await sendPlainText(ROOM, 'a');
    await sendPlainText(ROOM, 'b');
    const [first, second] = session.server.requestsTo('PUT', /\/send\//).map((r) => r.path.split('/').pop());
    expect(first).not.toBe(second);
    expect(makeTxnId(1700000000000)).toMatch(/^vm_1700000000000_[0-9a-z]{6}$/);
  });

  it('fails with "Not connected" without a client', async () => {
    session = await signedIn();
    session.end();
    await expect(sendReaction(ROOM, '$e', 'x')).rejects.toThrow('Not connected');
    await expect(sendMessage(ROOM, 'x')).rejects.toThrow('Not connected');
    await expect(redactMessage(ROOM, '$e')).rejects.toThrow('Not connected');
  });
});

describe('typing and redaction', () => {
  it('sends typing with a 20 s timeout, and stop without one; failures are swallowed', async () => {
    await signedInWithRoom();
    session.server.on('PUT', /\/typing\//, json({}));
    await sendTypingNotice(ROOM, true);
    await sendTypingNotice(ROOM, false);
    const bodies = session.server.requestsTo('PUT', /\/typing\//).map((r) => r.body);
    expect(bodies).toEqual([{ typing: true, timeout: 20000 }, { typing: false }]);
    session.server.on('PUT', /\/typing\//, () => matrixError(500, 'M_UNKNOWN', 'boom'));
    await expect(sendTypingNotice(ROOM, true)).resolves.toBeUndefined();
  });

  it('redacts without a reason', async () => {
    await signedInWithRoom();
    session.server.on('PUT', /\/redact\//, { event_id: '$r' });
    await redactMessage(ROOM, '$orig');
    const [request] = session.server.requestsTo('PUT', /\/redact\//);
    expect(request.path).toMatch(/\/rooms\/!room:velmora.local\/redact\/\$orig\/.+/);
    expect(request.body).toEqual({});
  });
});
