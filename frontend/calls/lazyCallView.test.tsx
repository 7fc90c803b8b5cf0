import { Suspense } from 'react';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { vi } from 'vitest';

describe('the call view loaded on demand', () => {
  it('ends on the error screen, not a blank workspace, when its code cannot be fetched', async () => {
    vi.doMock('./CallView', () => {
      throw new TypeError('Failed to fetch dynamically imported module');
    });
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { CallView } = await import('./lazyCallView');
    const onDisconnect = vi.fn();
    render(
      <Suspense fallback={null}>
        <CallView serverUrl="wss://m" roomId="!r:velmora.local" loading={false} error={null} onRequestToken={vi.fn()} onDisconnect={onDisconnect} />
      </Suspense>,
    );
    expect(await screen.findByRole('alert')).toHaveTextContent('Geen verbinding met de server. Controleer je internetverbinding.');
    expect(screen.getByRole('heading', { name: 'Videovergadering fout' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Sluiten' }));
    expect(onDisconnect).toHaveBeenCalledTimes(1);
    expect(error).toHaveBeenCalledWith('[Velmora] Could not load the call view:', expect.anything());
  });
});
