import { act, renderHook, waitFor } from '@testing-library/react';
import { createChatSession, forgetChatSession } from '../auth';
import { joinedRoom, member, message } from '../matrix/testing/fakeHomeserver';
import { signedIn } from '../matrix/testing/session';
import { useAppStore } from '../store';
import { BOB, ME, RoomFixture, ROOM_ID } from './testing/room';
import { useTimelineMessages } from './useTimelineMessages';

afterEach(forgetChatSession);

async function opened() {
  // The session's own client (never started), holding a room filled by hand.
  const f = new RoomFixture(undefined, createChatSession(ME, 'token', 'TEST'));
  await f.live(f.join(ME, 'Alice'), f.join(BOB, 'Bob'), f.text(BOB, 'first', {}, '$first'));
  const view = renderHook(({ roomId }) => useTimelineMessages(roomId), { initialProps: { roomId: ROOM_ID as string | null } });
  const ids = () => view.result.current.map((m) => m.eventId);
  return { f, view, ids };
}

describe('useTimelineMessages', () => {
  it('follows live messages, older history, edits, reactions and deletions of the open room', async () => {
    const { f, view, ids } = await opened();
    expect(ids()).toEqual(['$first']);

    await act(() => f.live(f.text(BOB, 'second', {}, '$second')));
    await act(async () => f.older(f.text(BOB, 'zero', {}, '$zero'), f.text(BOB, 'half', {}, '$half')));
    expect(ids()).toEqual(['$zero', '$half', '$first', '$second']);

    await act(() => f.live(f.edit(BOB, '$first', 'first, better'), f.reaction(ME, '$second', '👍')));
    expect(view.result.current[2]).toMatchObject({ body: 'first, better', edited: true });
    expect(view.result.current[3].reactions).toEqual([{ key: '👍', senders: [ME] }]);

    await act(() => f.live(f.event({ type: 'm.room.redaction', sender: BOB, redacts: '$second', content: {} })));
    expect(view.result.current[3]).toMatchObject({ redacted: true, body: '' });
    expect(view.result.current[3]).not.toHaveProperty('reactions');

    // Older history comes newest first: an edit arrives before the message it replaces, in the page
    // before (a newer one) or in the same page.
    await act(async () => f.older(f.edit(BOB, '$minus', 'minus, fixed'), f.edit(ME, '$minus', 'not mine')));
    await act(async () => f.older(f.text(BOB, 'minus', {}, '$minus')));
    await act(async () => f.older(f.text(BOB, 'old', {}, '$old'), f.edit(BOB, '$old', 'old, fixed')));
    expect(view.result.current.slice(0, 3)).toMatchObject([
      { eventId: '$old', body: 'old, fixed', edited: true },
      { eventId: '$minus', body: 'minus, fixed', edited: true },
      { eventId: '$zero', body: 'zero', edited: false },
    ]);
  });

  it('follows the new live timeline when the sync starts the room afresh after a gap', async () => {
    const { f, ids } = await opened();
    await act(() => f.live(f.text(BOB, 'second', {}, '$second')));
    await act(async () => f.room.resetLiveTimeline('before-fourth', null));
    expect(ids()).toEqual([]);
    await act(() => f.live(f.text(BOB, 'fourth', {}, '$fourth')));
    expect(ids()).toEqual(['$fourth']);
    await act(async () => f.older(f.text(BOB, 'third', {}, '$third')));
    expect(ids()).toEqual(['$third', '$fourth']);
  });

  it('ignores other rooms and starts afresh for another room id', async () => {
    const { f, view, ids } = await opened();
    const other = new RoomFixture(undefined, f.client, '!other:x');
    await act(() => other.live(other.text(BOB, 'elsewhere')));
    expect(ids()).toEqual(['$first']);
    view.rerender({ roomId: '!unknown:x' });
    expect(ids()).toEqual([]);
    view.rerender({ roomId: null });
    expect(ids()).toEqual([]);
    view.rerender({ roomId: ROOM_ID });
    expect(ids()).toEqual(['$first']);
  });
});

it('after a token renewal the list comes from the replacing client and follows its reports', async () => {
  const { view, ids } = await opened();
  const renewed = new RoomFixture(undefined, createChatSession(ME, 'token-2', 'TEST'));
  await renewed.live(renewed.join(ME), renewed.text(BOB, 'from the new client', {}, '$new'));
  // The renewal marks the user signed in again once the new client is in place.
  act(() => useAppStore.getState().setLoggedIn(ME));
  expect(ids()).toEqual(['$new']);
  await act(() => renewed.live(renewed.text(BOB, 'live again', {}, '$again')));
  expect(ids()).toEqual(['$new', '$again']);
  expect(view.result.current[1].body).toBe('live again');
});

it("names the senders again once the room's whole member list has come", async () => {
  const room = '!lazy:velmora.local';
  // A page of history the client got without its sender's member event.
  const session = await signedIn({
    rooms: { join: { [room]: joinedRoom({ state: [member(ME, 'join', 'Alice')], timeline: [message('Hallo', { sender: BOB })] }) } },
  });
  try {
    let answer!: () => void;
    const asked = new Promise<void>((resolve) => (answer = resolve));
    session.server.on('GET', /\/members$/, async () => {
      await asked;
      return new Response(JSON.stringify({ chunk: [member(ME, 'join', 'Alice'), member(BOB, 'join', 'Bob')] }));
    });
    const view = renderHook(() => useTimelineMessages(room));
    expect(view.result.current.map((m) => m.senderDisplayName)).toEqual(['bob']);
    answer();
    await waitFor(() => expect(view.result.current.map((m) => m.senderDisplayName)).toEqual(['Bob']));
    expect(session.server.requestsTo('GET', /\/members$/)).toHaveLength(1);
  } finally {
    session.end();
  }
});
