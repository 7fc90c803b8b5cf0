import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { listBridgeConnections } from '../../api';
import { i18n } from '../../i18n';
import { getOwnProfile, setOwnAvatarUrl, setOwnDisplayName, uploadMedia } from '../../matrix';
import { useAppStore } from '../../store';
import { SecurityView } from '../security/SecurityView';
import { SettingsView } from './SettingsView';

vi.mock('../../api', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../api')>()),
  listBridgeConnections: vi.fn(async () => []),
}));
vi.mock('../../matrix', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../matrix')>()),
  getOwnProfile: vi.fn(),
  setOwnDisplayName: vi.fn(async () => undefined),
  setOwnAvatarUrl: vi.fn(async () => undefined),
  uploadMedia: vi.fn(),
}));

beforeEach(() => useAppStore.setState({ userId: '@alice:velmora.local', syncState: 'syncing', theme: 'light' }));
afterEach(async () => {
  vi.clearAllMocks();
  await i18n.changeLanguage('nl');
  localStorage.clear();
});

async function renderSettings() {
  const user = userEvent.setup();
  render(<SettingsView onBack={vi.fn()} onOpenSecurity={vi.fn()} />);
  await act(async () => {});
  return user;
}

describe('settings view', () => {
  it('saves a blank name as the localpart and keeps the typed text', async () => {
    vi.mocked(getOwnProfile).mockResolvedValue({ displayName: 'Alice de Vries', avatarUrl: null });
    const user = await renderSettings();
    const field = screen.getByLabelText('Weergavenaam');
    expect(field).toHaveValue('Alice de Vries');
    expect(screen.getByRole('button', { name: 'Foto wijzigen' })).toHaveTextContent('A');
    await user.clear(field);
    await user.type(field, '   ');
    await user.click(screen.getByRole('button', { name: 'Opslaan' }));
    expect(setOwnDisplayName).toHaveBeenCalledWith('alice');
    expect(field).toHaveValue('   ');
    expect(listBridgeConnections).toHaveBeenCalledTimes(1);
  });

  it('shares the busy flag between the photo upload and the name save', async () => {
    vi.mocked(getOwnProfile).mockRejectedValue(new Error('offline'));
    let finishUpload!: (uri: string) => void;
    vi.mocked(uploadMedia).mockReturnValue(new Promise((resolve) => (finishUpload = resolve)));
    // jsdom has no object URLs; the browser's would start with "blob:".
    Object.assign(URL, { createObjectURL: () => 'blob:preview', revokeObjectURL: () => undefined });
    const user = await renderSettings();
    expect(screen.getByLabelText('Weergavenaam')).toHaveValue('alice');
    const file = new File(['x'], 'me.png', { type: 'image/png' });
    await user.upload(document.querySelector<HTMLInputElement>('input[type=file]')!, file);
    expect(screen.getByRole('button', { name: '...' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Foto wijzigen' })).toBeDisabled();
    await act(async () => finishUpload('mxc://velmora.local/me'));
    expect(setOwnAvatarUrl).toHaveBeenCalledWith('mxc://velmora.local/me');
    expect(screen.getByRole('button', { name: 'Opslaan' })).toBeEnabled();
    expect(screen.getByRole('button', { name: 'Foto wijzigen' }).querySelector('img')?.getAttribute('src')).toBe('blob:preview');
  });

  it('switches the language at once and stores it; shows a raw sync state untranslated', async () => {
    vi.mocked(getOwnProfile).mockResolvedValue({ displayName: null, avatarUrl: null });
    useAppStore.setState({ syncState: 'error' });
    const user = await renderSettings();
    expect(screen.getByText('error')).toBeInTheDocument();
    expect(screen.getAllByRole('button', { name: /Nederlands|English|Français|Deutsch|Polski|Español|Italiano|Čeština/ })).toHaveLength(8);
    await user.click(screen.getByRole('button', { name: /English/ }));
    expect(screen.getByRole('button', { name: /English/ })).toHaveAttribute('aria-pressed', 'true');
    expect(localStorage.getItem('velmora_language')).toBe('en');
    expect(screen.getByRole('heading', { name: 'Settings' })).toBeInTheDocument();
  });
});

describe('security overview', () => {
  it.each([
    ['syncing', '@alice:velmora.local', 'Beveiligd (TLS)', true],
    ['error', null, 'error', false],
  ] as const)('with sync state %s', (syncState, userId, connection, marked) => {
    useAppStore.setState({ syncState, userId });
    render(<SecurityView onBack={vi.fn()} />);
    expect(screen.getByTestId('device-id').textContent).toMatch(/^VM-[0-9A-Z]{1,8}$/);
    expect(screen.getByText(userId ?? '—')).toBeInTheDocument();
    const row = screen.getByText('Verbinding').parentElement!;
    expect(row).toHaveTextContent(connection);
    expect(row.textContent?.includes('(Gesimuleerd)')).toBe(marked);
  });
});
