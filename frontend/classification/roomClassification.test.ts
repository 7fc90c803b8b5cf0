import { buildRoomSummary, EventType } from '../matrix';
import { resetRoomStateReaders } from '../matrix/roomReaders';
import { stateEvent, joinedRoom, member } from '../matrix/testing/fakeHomeserver';
import { ALICE, signedIn, type TestSession } from '../matrix/testing/session';
import { useAppStore } from '../store';
import { classificationFromContent, readRoomClassification } from './roomClassification';
import { CATALOG, useTestCatalog } from './testing/catalog';
import './index';

const NOW = new Date('2026-12-15T10:00:00.123Z');
const read = (content: unknown) => classificationFromContent('!r:velmora.local', content, () => NOW);

beforeEach(() => useTestCatalog());
afterEach(() => useAppStore.getState().setCatalogLevels([]));

describe('classification record', () => {
  it.each([
    ['no content', null],
    ['no level', { levelLabel: 'Openbaar', color: '#34C759' }],
    ['an empty level', { level: '' }],
    ['a level that is not text', { level: 3 }],
    ['content that is not an object', 'PUBLIC'],
  ])('is unclassified for %s', (_case, content) => {
    expect(read(content)).toBeNull();
  });

  it('takes each field from the event first, and a stored false is a value', () => {
    expect(
      read({
        level: 'INTERNAL',
        levelLabel: 'Intern (oud label)',
        color: '#123456',
        federationAllowed: false,
        archiveRequired: false,
        retentionDays: 1,
        setBy: '@bob:velmora.local',
        timestamp: '2026-01-02T03:04:05.678Z',
      }),
    ).toEqual({
      roomId: '!r:velmora.local',
      level: 'INTERNAL',
      levelCode: 'INTERNAL',
      ordinal: 2,
      levelLabel: 'Intern (oud label)',
      color: '#123456',
      federationAllowed: false,
      // The catalogue says archiving is required for INTERNAL, the event's false wins.
      archiveRequired: false,
      // The event's own retention period is never read.
      retentionDays: 730,
      setByUserId: '@bob:velmora.local',
      updatedAt: '2026-01-02T03:04:05.678Z',
    });
  });

  it('falls back to the catalogue entry, found without regard to letter case', () => {
    expect(read({ level: 'stgc', color: null })).toMatchObject({
      level: 'stgc',
      levelCode: 'stgc',
      ordinal: 4,
      levelLabel: 'Stg. Confidentieel',
      color: '#FF9500',
      federationAllowed: false,
      archiveRequired: true,
      retentionDays: 1460,
      setByUserId: 'unknown',
      updatedAt: NOW.toISOString(),
    });
  });

  it('uses the defaults for a level the catalogue does not hold', () => {
    expect(read({ level: 'NATO-SECRET', retentionDays: 99 })).toMatchObject({
      ordinal: 0,
      levelLabel: 'NATO-SECRET',
      color: '#8E8E93',
      federationAllowed: true,
      archiveRequired: false,
      retentionDays: null,
    });
  });

  it('reads ordinal 0 and the stored texts while the catalogue has not arrived', () => {
    useAppStore.getState().setCatalogLevels([]);
    expect(read({ level: 'STGG', levelLabel: 'Stg. Geheim', color: '#FF3B30' })).toMatchObject({
      ordinal: 0,
      levelLabel: 'Stg. Geheim',
      color: '#FF3B30',
      retentionDays: null,
    });
  });

  it('counts a room whose state cannot be read as unclassified', () => {
    const broken = {
      roomId: '!broken:velmora.local',
      stateContent() {
        throw new Error('state not loaded');
      },
    };
    expect(readRoomClassification(broken)).toBeNull();
  });
});

describe('classification in the conversation model', () => {
  let session: TestSession;
  afterEach(() => {
    session?.end();
    resetRoomStateReaders();
  });

  it('gives each summary the classification of its room state once the feature is loaded', async () => {
    // Nothing registers the reader here: loading the feature's index (imported above) must have done it.
    session = await signedIn({
      rooms: {
        join: {
          '!secret:velmora.local': joinedRoom({
            state: [
              member(ALICE, 'join'),
              stateEvent(EventType.Classification, '', { level: 'DEPV', setBy: ALICE, timestamp: '2026-12-01T00:00:00.000Z' }),
            ],
          }),
          '!open:velmora.local': joinedRoom({ state: [member(ALICE, 'join')] }),
        },
      },
    });
    const secret = buildRoomSummary(session.client.getRoom('!secret:velmora.local')!);
    const open = buildRoomSummary(session.client.getRoom('!open:velmora.local')!);
    expect(secret.classification).toMatchObject({ roomId: '!secret:velmora.local', levelCode: 'DEPV', ordinal: 3, levelLabel: CATALOG[3].label });
    expect(open.classification).toBeNull();
  });
});
