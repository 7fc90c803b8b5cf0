import { afterEach, describe, expect, it, vi } from 'vitest';
import { directAccountData, joinedRoom, json, matrixError, member, message } from './testing/fakeHomeserver';
import { ALICE, BOB, CAROL, signedIn, type TestSession } from './testing/session';
import { createRoom, deleteRoom, findExistingDirectRoom, inviteUser, letMembersWriteState, openDirectRoom } from './rooms';
import { getJoinedMembers, getOwnProfile, searchUsers } from './people';
import { loadOlderMessages, logoutMatrix, getCurrentUserId } from './session';

let session: TestSession;
afterEach(() => session?.end());

const DM = '!dm:velmora.local';
const LEFT = '!left:velmora.local';

function dmRoom(membership: string) {
  return joinedRoom({ state: [member(ALICE, membership, 'Alice'), member(BOB, 'join', 'Bob')] });
}

describe('openDirectRoom', () => {
  it('reuses a joined direct room from m.direct without any request', async () => {
    session = await signedIn({ ...directAccountData({ [BOB]: [DM] }), rooms: { join: { [DM]: dmRoom('join') } } });
    const before = session.server.requests.length;
    expect(await openDirectRoom(BOB)).toBe(DM);
    expect(findExistingDirectRoom(BOB)).toBe(DM);
    // Only the client's own sync polling may have happened meanwhile.
    expect(session.server.requests.slice(before).filter((r) => !r.path.endsWith('/sync'))).toEqual([]);
  });

  it.each([
    { name: 'no m.direct at all', sync: {} },
    { name: 'an empty list', sync: directAccountData({ [BOB]: [] }) },
    { name: 'a room unknown to the client', sync: directAccountData({ [BOB]: ['!gone:velmora.local'] }) },
    {
      name: 'a room that was left',
      sync: { ...directAccountData({ [BOB]: [LEFT] }), rooms: { leave: { [LEFT]: { timeline: { events: [member(ALICE, 'leave')] }, state: { events: [] } } } } },
    },
  ])('creates a new room and appends it to m.direct after $name', async ({ sync }) => {
    session = await signedIn(sync);
    const previous = (sync as { account_data?: { events: Array<{ content: Record<string, string[]> }> } }).account_data
      ?.events[0].content[BOB] ?? [];
    session.server.on('POST', /\/createRoom$/, { room_id: '!new:velmora.local' });
    session.server.on('PUT', /\/account_data\/m\.direct$/, {});

    expect(await openDirectRoom(BOB)).toBe('!new:velmora.local');

    const [create] = session.server.requestsTo('POST', /\/createRoom$/);
    expect(create.rawBody).toBe(
      '{"is_direct":true,"invite":["@bob:velmora.local"],"preset":"trusted_private_chat","visibility":"private"}',
    );
    const [write] = session.server.requestsTo('PUT', /\/account_data\/m\.direct$/);
    expect(write.path).toBe(`/_matrix/client/v3/user/${ALICE}/account_data/m.direct`);
    expect(write.body).toEqual({ [BOB]: [...previous, '!new:velmora.local'] });
  });

  it('keeps other users\' entries when recording a new one', async () => {
    session = await signedIn(directAccountData({ [CAROL]: ['!c:velmora.local'] }));
    session.server.on('POST', /\/createRoom$/, { room_id: '!new:velmora.local' });
    session.server.on('PUT', /\/account_data\/m\.direct$/, {});
    await openDirectRoom(BOB);
    expect(session.server.requestsTo('PUT', /m\.direct$/)[0].body).toEqual({
      [CAROL]: ['!c:velmora.local'],
      [BOB]: ['!new:velmora.local'],
    });
  });

  it('still returns the new room when m.direct cannot be written', async () => {
    session = await signedIn();
    session.server.on('POST', /\/createRoom$/, { room_id: '!new:velmora.local' });
    session.server.on('PUT', /\/account_data\/m\.direct$/, () => matrixError(500, 'M_UNKNOWN', 'disk full'));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(await openDirectRoom(BOB)).toBe('!new:velmora.local');
    expect(warn).toHaveBeenCalledWith('[Velmora] Could not set m.direct account data:', expect.anything());
    // One attempt: the write is not retried.
    expect(session.server.requestsTo('PUT', /m\.direct$/)).toHaveLength(1);
  });
});

describe('rooms', () => {
  it.each([
    { topic: undefined, raw: '{"name":"Team","visibility":"private","preset":"private_chat","is_direct":false}' },
    { topic: 'Plans', raw: '{"name":"Team","topic":"Plans","visibility":"private","preset":"private_chat","is_direct":false}' },
  ])('createRoom with topic $topic', async ({ topic, raw }) => {
    session = await signedIn();
    session.server.on('POST', /\/createRoom$/, { room_id: '!team:velmora.local' });
    expect(await createRoom('Team', topic)).toBe('!team:velmora.local');
    expect(session.server.requestsTo('POST', /\/createRoom$/)[0].rawBody).toBe(raw);
  });

  it('deleteRoom succeeds when leaving works and forgetting fails, and fails when leaving fails', async () => {
    session = await signedIn();
    session.server.on('POST', /\/leave$/, {});
    session.server.on('POST', /\/forget$/, () => matrixError(500, 'M_UNKNOWN', 'nope'));
    await expect(deleteRoom(DM)).resolves.toBeUndefined();
    expect(session.server.requestsTo('POST', /\/forget$/)).toHaveLength(1);

    session.server.on('POST', /\/leave$/, () => matrixError(403, 'M_FORBIDDEN', 'not a member'));
    await expect(deleteRoom(DM)).rejects.toMatchObject({ errcode: 'M_FORBIDDEN', message: expect.stringMatching(/^MatrixError: \[403\] not a member/) });
  });

  it('invites with the user id', async () => {
    session = await signedIn();
    session.server.on('POST', /\/invite$/, {});
    await inviteUser(DM, BOB);
    expect(session.server.requestsTo('POST', /\/invite$/)[0]).toMatchObject({
      path: `/_matrix/client/v3/rooms/${DM}/invite`,
      body: { user_id: BOB },
    });
  });

  it('guards every operation without a client', async () => {
    session = await signedIn();
    session.end();
    await expect(createRoom('x')).rejects.toThrow('Not connected');
    await expect(openDirectRoom(BOB)).rejects.toThrow('Not connected');
    await expect(deleteRoom(DM)).rejects.toThrow('Not connected');
    await expect(searchUsers('b')).rejects.toThrow('Not connected');
    await expect(getOwnProfile()).rejects.toThrow('Not connected');
    expect(findExistingDirectRoom(BOB)).toBeNull();
    expect(getJoinedMembers(DM)).toEqual([]);
    expect(getCurrentUserId()).toBeNull();
    expect(await loadOlderMessages(DM)).toBe(false);
  });
});

describe('members and directory', () => {
  it('lists joined members with the localpart where the display name is missing', async () => {
    session = await signedIn({
      rooms: { join: { [DM]: joinedRoom({ state: [member(ALICE, 'join', 'Alice'), member(BOB, 'join'), member(CAROL, 'invite', 'Carol')] }) } },
    });
    expect(getJoinedMembers(DM)).toEqual([
      { userId: ALICE, displayName: 'Alice' },
      { userId: BOB, displayName: 'bob' },
    ]);
  });

  it('searches the directory with 10 results by default and maps missing fields to null', async () => {
    session = await signedIn();
    session.server.on('POST', /\/user_directory\/search$/, {
      limited: false,
      results: [{ user_id: BOB, display_name: 'Bob', avatar_url: 'mxc://velmora.local/b' }, { user_id: CAROL }],
    });
    expect(await searchUsers('b')).toEqual([
      { userId: BOB, displayName: 'Bob', avatarUrl: 'mxc://velmora.local/b' },
      { userId: CAROL, displayName: null, avatarUrl: null },
    ]);
    expect(session.server.requestsTo('POST', /user_directory/)[0].body).toEqual({ search_term: 'b', limit: 10 });
  });

  it('reads the own profile with nulls for absent fields', async () => {
    session = await signedIn();
    session.server.on('GET', /\/profile\//, { displayname: 'Alice' });
    expect(await getOwnProfile()).toEqual({ displayName: 'Alice', avatarUrl: null });
  });
});

describe('loadOlderMessages', () => {
  it('pages back while the server gives an end token and events, then answers false without a request', async () => {
    session = await signedIn({
      rooms: { join: { [DM]: joinedRoom({ state: [member(ALICE, 'join')], timeline: [message('newest')], prevBatch: 'p1' }) } },
    });
    session.server.on('GET', /\/messages$/, (request) =>
      request.url.searchParams.get('from') === 'p1'
        ? json({ chunk: [message('older')], start: 'p1', end: 'p2' })
        : json({ chunk: [], start: 'p2' }),
    );
    expect(await loadOlderMessages(DM, 20)).toBe(true);
    const [first] = session.server.requestsTo('GET', /\/messages$/);
    expect(Object.fromEntries(first.url.searchParams)).toMatchObject({ dir: 'b', limit: '20', from: 'p1' });
    expect(session.client.getRoom(DM)!.getLiveTimeline().getEvents().map((e) => e.getContent().body)).toEqual(['older', 'newest']);

    expect(await loadOlderMessages(DM)).toBe(false);
    const requests = session.server.requestsTo('GET', /\/messages$/).length;
    expect(await loadOlderMessages(DM)).toBe(false);
    expect(session.server.requestsTo('GET', /\/messages$/).length).toBe(requests);
  });

  it('names the senders of older messages as the room named them then, not as it names them now', async () => {
    session = await signedIn({
      rooms: {
        join: {
          [DM]: joinedRoom({
            state: [member(ALICE, 'join', 'Alice'), member(BOB, 'join', 'Bob')],
            timeline: [member(BOB, 'join', 'Robert'), message('newest', { sender: BOB })],
            prevBatch: 'p1',
          }),
        },
      },
    });
    session.server.on('GET', /\/messages$/, json({ chunk: [message('older', { sender: BOB })], start: 'p1', end: 'p2' }));
    expect(await loadOlderMessages(DM)).toBe(true);
    const senders = session.client
      .getRoom(DM)!
      .getLiveTimeline()
      .getEvents()
      .filter((event) => event.getType() === 'm.room.message')
      .map((event) => [event.getContent().body, event.sender?.name]);
    expect(senders).toEqual([
      ['older', 'Bob'],
      ['newest', 'Robert'],
    ]);
  });

  it('turns a failure into false', async () => {
    session = await signedIn({ rooms: { join: { [DM]: joinedRoom({ state: [member(ALICE, 'join')], prevBatch: 'p1' }) } } });
    session.server.on('GET', /\/messages$/, () => matrixError(500, 'M_UNKNOWN', 'down'));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(await loadOlderMessages(DM)).toBe(false);
    expect(warn).toHaveBeenCalledWith('[Velmora] scrollback failed:', expect.anything());
  });
});

describe('logoutMatrix', () => {
  it('forgets the client even when the server logout fails', async () => {
    session = await signedIn();
    session.server.on('POST', /\/logout$/, () => matrixError(500, 'M_UNKNOWN', 'down'));
    await logoutMatrix();
    expect(session.server.requestsTo('POST', /\/logout$/)).toHaveLength(1);
    expect(getCurrentUserId()).toBeNull();
  });
});

// Last in the file: what a feature opens to members stays open for the module's lifetime.
describe('state that every member may write', () => {
  it('is opened in the rooms this client creates, beside the protected defaults; direct rooms are left as they are', async () => {
    session = await signedIn();
    session.server.on('POST', /\/createRoom$/, { room_id: '!team:velmora.local' });
    session.server.on('PUT', /\/account_data\/m\.direct$/, {});
    letMembersWriteState('eu.velmora.call');
    await createRoom('Team');
    await openDirectRoom(BOB);
    const [group, direct] = session.server.requestsTo('POST', /\/createRoom$/);
    // The whole map: homeservers replace the default `events` with an override's, so the protected
    // state must be restated there.
    const override = (group.body as Record<string, { events: Record<string, number> }>).power_level_content_override;
    expect(override.events).toMatchObject({ 'm.room.power_levels': 100, 'm.room.name': 50, 'm.room.tombstone': 100, 'eu.velmora.call': 0 });
    expect(direct.body).not.toHaveProperty('power_level_content_override');
  });
});
