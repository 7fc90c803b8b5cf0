import { act, renderHook } from '@testing-library/react';
import { BOB, ME, RoomFixture, ROOM_ID } from './testing/room';

const session = vi.hoisted(() => ({ client: null as unknown }));
vi.mock('../auth', () => ({ currentMatrixClient: () => session.client }));

const { useTimelineMessages } = await import('./useTimelineMessages');

async function opened() {
  const f = new RoomFixture();
  await f.live(f.join(ME, 'Alice'), f.join(BOB, 'Bob'), f.text(BOB, 'first', {}, '$first'));
  session.client = f.client;
  const view = renderHook(({ roomId }) => useTimelineMessages(roomId), { initialProps: { roomId: ROOM_ID as string | null } });
  const ids = () => view.result.current.map((m) => m.eventId);
  return { f, view, ids };
}

describe('useTimelineMessages', () => {
  it('follows live messages, older history, edits, reactions and deletions of the open room', async () => {
    const { f, view, ids } = await opened();
    expect(ids()).toEqual(['$first']);

    await act(() => f.live(f.text(BOB, 'second', {}, '$second')));
    act(() => f.older(f.text(BOB, 'zero', {}, '$zero'), f.text(BOB, 'half', {}, '$half')));
    expect(ids()).toEqual(['$zero', '$half', '$first', '$second']);

    await act(() => f.live(f.edit(BOB, '$first', 'first, better'), f.reaction(ME, '$second', '👍')));
    expect(view.result.current[2]).toMatchObject({ body: 'first, better', edited: true });
    expect(view.result.current[3].reactions).toEqual([{ key: '👍', senders: [ME] }]);

    await act(() => f.live(f.event({ type: 'm.room.redaction', sender: BOB, redacts: '$second', content: {} })));
    expect(view.result.current[3]).toMatchObject({ redacted: true, body: '' });
    expect(view.result.current[3]).not.toHaveProperty('reactions');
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
