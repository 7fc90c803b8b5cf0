import { gateSelection } from './selectionGate';
import { classification, room } from './testing/rooms';

const rooms = [
  room('!open:x', { name: 'Open' }),
  room('!two:x', { name: 'Twee', classification: classification(2) }),
  room('!three:x', { name: 'Drie', classification: classification(3, { levelCode: 'vertrouwelijk', levelLabel: 'Vertrouwelijk', color: '#D97706' }) }),
  room('!four:x', { name: 'Vier', classification: classification(4) }),
];

describe('gateSelection', () => {
  it.each([
    ['no room', null, [], { kind: 'clear' }],
    ['an unclassified room', '!open:x', [], { kind: 'open', roomId: '!open:x' }],
    ['ordinal 2', '!two:x', [], { kind: 'open', roomId: '!two:x' }],
    ['ordinal 3 once accepted', '!three:x', ['!three:x'], { kind: 'open', roomId: '!three:x' }],
    ['a room not in the list', '!unknown:x', [], { kind: 'open', roomId: '!unknown:x' }],
  ])('%s', (_what, roomId, accepted, outcome) => {
    expect(gateSelection(roomId, rooms, new Set(accepted))).toEqual(outcome);
  });

  it.each([
    ['ordinal 3', '!three:x'],
    ['ordinal 4', '!four:x'],
  ])('asks first for %s that was not accepted, even if another room was', (_what, roomId) => {
    const outcome = gateSelection(roomId, rooms, new Set(['!two:x', '!open:x']));
    expect(outcome.kind).toBe('prompt');
  });

  it('fills the prompt from the classification and the room name', () => {
    expect(gateSelection('!three:x', rooms, new Set())).toEqual({
      kind: 'prompt',
      prompt: {
        roomId: '!three:x',
        levelCode: 'vertrouwelijk',
        levelLabel: 'Vertrouwelijk',
        color: '#D97706',
        ordinal: 3,
        roomName: 'Drie',
        archiveRequired: true,
      },
    });
  });
});
