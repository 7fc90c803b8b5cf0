import { apiRequest, createBridgeRoom } from '../api';
import { bridgeTopic, startExternalConversation, type ExternalContactDeps } from './externalContact';

vi.mock('../api/client', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../api/client')>()),
  apiRequest: vi.fn(async () => ({})),
}));

const whatsApp = { id: 'wa-1', type: 'WhatsApp', name: 'WhatsApp Gemeente', status: 'Active' };

function deps(overrides: Partial<ExternalContactDeps> = {}) {
  return {
    createRoom: vi.fn(async () => '!new:velmora.local'),
    createBridgeRoom,
    invalidateBridgeRoomCache: vi.fn(),
    ...overrides,
  } satisfies ExternalContactDeps;
}

it('names the topic after the platform and the contact', () => {
  expect(bridgeTopic('WhatsApp', '+31612345678')).toBe('Bridge: WhatsApp \u2014 +31612345678');
});

it('names a room without display name after the contact and registers it without one', async () => {
  const d = deps();
  await expect(startExternalConversation(whatsApp, '  +31612345678 ', '   ', d)).resolves.toBe('!new:velmora.local');
  expect(d.createRoom).toHaveBeenCalledWith('+31612345678', 'Bridge: WhatsApp — +31612345678');
  const [path, init] = vi.mocked(apiRequest).mock.calls.at(-1)!;
  expect(path).toBe('/api/bridges/wa-1/rooms');
  expect(JSON.parse(String(init?.body))).toEqual({
    externalContactId: '+31612345678',
    defaultClassificationCode: 'PUBLIC',
    archivingEnabled: true,
    roomId: '!new:velmora.local',
  });
  expect(d.invalidateBridgeRoomCache).toHaveBeenCalled();
});

it('names the room after a given display name and sends it along', async () => {
  const d = deps();
  await startExternalConversation(whatsApp, '+31612345678', ' Jan Jansen ', d);
  expect(d.createRoom).toHaveBeenCalledWith('Jan Jansen', 'Bridge: WhatsApp — +31612345678');
  const [, init] = vi.mocked(apiRequest).mock.calls.at(-1)!;
  expect(JSON.parse(String(init?.body)).externalDisplayName).toBe('Jan Jansen');
});

it('a refused registration is logged and the room still opens', async () => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  const d = deps({ createBridgeRoom: vi.fn(async () => Promise.reject(new Error('API error: 500'))) });
  await expect(startExternalConversation(whatsApp, 'x@y.nl', '', d)).resolves.toBe('!new:velmora.local');
  expect(error).toHaveBeenCalledWith('[Velmora] Bridge registration failed, Matrix room exists:', expect.any(Error));
  expect(d.invalidateBridgeRoomCache).toHaveBeenCalled();
  error.mockRestore();
});

it('a refused room creation registers nothing', async () => {
  const d = deps({ createRoom: vi.fn(async () => Promise.reject(new Error('MatrixError: [403] no'))), createBridgeRoom: vi.fn() });
  await expect(startExternalConversation(whatsApp, 'x@y.nl', '', d)).rejects.toThrow('[403]');
  expect(d.createBridgeRoom).not.toHaveBeenCalled();
});
