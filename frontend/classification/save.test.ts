import { json, matrixError, joinedRoom, member } from '../matrix/testing/fakeHomeserver';
import { ALICE, signedIn, type TestSession } from '../matrix/testing/session';
import { useAppStore } from '../store';
import { classificationContent, saveRoomClassification } from './save';
import { CATALOG, useTestCatalog } from './testing/catalog';

const ROOM = '!room:velmora.local';
const AT = new Date(Date.UTC(2026, 11, 15, 9, 5, 3, 40));
const PUBLIC = CATALOG[0];

describe('classification state content', () => {
  it('carries the level in the catalogue order of keys, with the time in UTC with milliseconds', () => {
    const content = classificationContent(CATALOG[3], ALICE, '  Bevat persoonsgegevens ', AT);
    expect(Object.keys(content)).toEqual([
      'level', 'levelLabel', 'color', 'federationAllowed', 'archiveRequired', 'retentionDays', 'setBy', 'justification', 'timestamp',
    ]);
    expect(content).toEqual({
      level: 'DEPV',
      levelLabel: 'Departementaal vertrouwelijk',
      color: '#FFCC00',
      federationAllowed: false,
      archiveRequired: true,
      retentionDays: 1095,
      setBy: ALICE,
      justification: 'Bevat persoonsgegevens',
      timestamp: '2026-12-15T09:05:03.040Z',
    });
  });

  it.each(['', '   ', '\n\t'])('leaves the justification out when it is %j', (text) => {
    expect(classificationContent(PUBLIC, ALICE, text, AT)).not.toHaveProperty('justification');
  });
});

describe('saving a classification', () => {
  let session: TestSession;
  beforeEach(async () => {
    useTestCatalog();
    session = await signedIn({ rooms: { join: { [ROOM]: joinedRoom({ state: [member(ALICE, 'join')] }) } } });
  });
  afterEach(() => {
    session.end();
    useAppStore.getState().setCatalogLevels([]);
  });

  it('writes the state event with an empty state key, in the catalogue letter case', async () => {
    session.server.on('PUT', /\/state\//, json({ event_id: '$s' }));
    await saveRoomClassification(ROOM, 'public', '', session.client, () => AT);
    const [request] = session.server.requestsTo('PUT', /\/state\//);
    expect(request.path).toBe(`/_matrix/client/v3/rooms/${ROOM}/state/eu.velmora.classification/`);
    expect(request.body).toEqual({
      level: 'PUBLIC',
      levelLabel: 'Openbaar',
      color: '#34C759',
      federationAllowed: true,
      archiveRequired: false,
      retentionDays: 365,
      setBy: ALICE,
      timestamp: '2026-12-15T09:05:03.040Z',
    });
  });

  it.each([
    ['no client', null, 'PUBLIC', 'common.notConnected'],
    ['a code outside the catalogue', 'client', 'NATO-SECRET', 'classification.invalidLevel'],
  ])('fails without writing for %s', async (_case, client, code, message) => {
    await expect(saveRoomClassification(ROOM, code, '', client ? session.client : null)).rejects.toThrow(message);
    expect(session.server.requestsTo('PUT', /\/state\//)).toEqual([]);
  });

  it('passes the homeserver refusal on with its power-level message', async () => {
    session.server.on('PUT', /\/state\//, () =>
      matrixError(403, 'M_FORBIDDEN', "You don't have permission to post that to the room. user_level (0) < send_level (50)"),
    );
    await expect(saveRoomClassification(ROOM, 'STGG', '', session.client)).rejects.toThrow(/user_level.*send_level/);
  });
});
