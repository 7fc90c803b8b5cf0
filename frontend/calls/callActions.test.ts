import { vi } from 'vitest';
import { ApiError } from '../api';
import { CallCancelled, disconnect, NO_ACTIVE_ROOM, NO_VALID_TOKEN, requestToken, startCall, type CallDeps } from './callActions';
import type { CallSlot } from './types';

const ROOM = '!team:velmora.local';
const MEDIA = 'wss://media.example.nl';

function slotHolder(initial: CallSlot = { session: null, loading: false, error: null }) {
  const holder = {
    slot: initial,
    loadingSeen: [] as boolean[],
    update: (change: (slot: CallSlot) => CallSlot) => {
      holder.slot = change(holder.slot);
      holder.loadingSeen.push(holder.slot.loading);
    },
  };
  return holder;
}

function deps(overrides: Partial<CallDeps> = {}) {
  const writes: unknown[][] = [];
  const value: CallDeps = {
    getFreshAccessToken: async () => 'idp-token',
    requestCallToken: async () => ({ token: 'lk-jwt', roomName: 'lk-team' }),
    setCallState: async (...args) => {
      writes.push(args);
    },
    serverUrl: MEDIA,
    ...overrides,
  };
  return { value, writes };
}

beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => undefined));
afterEach(() => vi.restoreAllMocks());

describe('start call', () => {
  it('opens the pre-join session and clears the last failure only with an open conversation', () => {
    const holder = slotHolder({ session: null, loading: false, error: 'old' });
    startCall(null, holder.update, { serverUrl: MEDIA, callsSupported: () => true });
    expect(holder.slot.session).toBeNull();
    startCall(ROOM, holder.update, { serverUrl: MEDIA, callsSupported: () => true });
    expect(holder.slot).toEqual({ session: { serverUrl: MEDIA }, loading: false, error: null });
  });

  it('shows the notice instead of the call view where the engine has no WebRTC', () => {
    const holder = slotHolder({ session: null, loading: false, error: null });
    startCall(ROOM, holder.update, { serverUrl: MEDIA }); // jsdom, like Debian 12's web view, has no RTCPeerConnection
    expect(holder.slot).toEqual({ session: null, loading: false, error: null, unavailable: true });
  });
});

describe('request token', () => {
  it('stores the session, writes the active call state with the media URL, and returns the token', async () => {
    const holder = slotHolder({ session: { serverUrl: MEDIA }, loading: false, error: null });
    const asked: unknown[][] = [];
    const d = deps({
      requestCallToken: async (...args) => {
        asked.push(args);
        return { token: 'lk-jwt', roomName: 'lk-team' };
      },
    });
    await expect(requestToken(ROOM, holder.update, d.value)).resolves.toBe('lk-jwt');
    expect(asked).toEqual([[ROOM, 'idp-token']]);
    expect(holder.slot).toEqual({ session: { token: 'lk-jwt', serverUrl: MEDIA, roomName: 'lk-team' }, loading: false, error: null });
    expect(d.writes).toEqual([[ROOM, 'lk-team', MEDIA, true]]);
    expect(holder.loadingSeen[0]).toBe(true);
  });

  it('fails with "Geen actieve room" before touching the slot', async () => {
    const holder = slotHolder();
    await expect(requestToken(null, holder.update, deps().value)).rejects.toThrow(NO_ACTIVE_ROOM);
    expect(holder.loadingSeen).toEqual([]);
    expect(holder.slot.error).toBeNull();
  });

  it.each([
    ['no identity-provider token', { getFreshAccessToken: async () => undefined }, NO_VALID_TOKEN],
    ['a backend refusal', { requestCallToken: () => Promise.reject(new ApiError('Not a member of this room', 403)) }, 'Not a member of this room'],
    ['a failure without a message', { requestCallToken: () => Promise.reject(new Error('')) }, 'Kon vergadering niet starten'],
  ])('keeps the text of %s, passes the failure on and writes no call state', async (_case, overrides, text) => {
    const holder = slotHolder({ session: { serverUrl: MEDIA }, loading: false, error: null });
    const d = deps(overrides as Partial<CallDeps>);
    await expect(requestToken(ROOM, holder.update, d.value)).rejects.toBeInstanceOf(Error);
    expect(holder.slot).toEqual({ session: { serverUrl: MEDIA }, loading: false, error: text });
    expect(d.writes).toEqual([]);
    expect(console.error).toHaveBeenCalledWith('[Velmora] Failed to start call:', expect.any(Error));
  });

  it('ignores a failed call state write', async () => {
    const holder = slotHolder({ session: { serverUrl: MEDIA }, loading: false, error: null });
    const d = deps({ setCallState: () => Promise.reject(new Error('M_FORBIDDEN')) });
    await expect(requestToken(ROOM, holder.update, d.value)).resolves.toBe('lk-jwt');
    await Promise.resolve();
    expect(holder.slot.error).toBeNull();
  });
});

describe('cancelling while the token is requested', () => {
  it.each([
    ['the identity-provider token', 'getFreshAccessToken'],
    ['the call token', 'requestCallToken'],
  ])('a cancel before %s arrives writes nothing and opens nothing', async (_case, slow) => {
    let answer!: () => void;
    const arrives = new Promise<void>((resolve) => (answer = resolve));
    const d = deps({
      [slow]: async () => {
        await arrives;
        return slow === 'getFreshAccessToken' ? 'idp-token' : { token: 'lk-jwt', roomName: 'lk-team' };
      },
    });
    const holder = slotHolder({ session: { serverUrl: MEDIA }, loading: false, error: null });
    const cancel = new AbortController();
    const request = requestToken(ROOM, holder.update, d.value, cancel.signal);
    // The close button: the view closes, then the answer comes in.
    cancel.abort();
    disconnect(holder.slot.session, ROOM, holder.update, d.value);
    answer();
    await expect(request).rejects.toBeInstanceOf(CallCancelled);
    await Promise.resolve();
    expect(holder.slot).toEqual({ session: null, loading: false, error: null });
    expect(d.writes).toEqual([]);
    expect(console.error).not.toHaveBeenCalled();
  });
});

describe('disconnect', () => {
  it.each([
    ['a joined call', { token: 't', serverUrl: MEDIA, roomName: 'lk-team' }, ROOM, [[ROOM, 'lk-team', MEDIA, false]]],
    ['a cancelled pre-join screen', { serverUrl: MEDIA }, ROOM, []],
    ['no open conversation', { token: 't', serverUrl: MEDIA, roomName: 'lk-team' }, null, []],
  ])('after %s closes the view and writes %j', (_case, session, roomId, expected) => {
    const holder = slotHolder({ session, loading: false, error: 'failed' });
    const d = deps();
    disconnect(session, roomId, holder.update, d.value);
    expect(d.writes).toEqual(expected);
    expect(holder.slot).toEqual({ session: null, loading: false, error: null });
  });
});
