import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { setLanguage } from '../i18n';
import { AcceptancePrompt } from './AcceptancePrompt';
import { levelButtonFill } from './levelColours';

const base = { levelLabel: 'Departementaal vertrouwelijk', color: '#FFCC00', roomName: 'Dossier Noord' };

afterEach(() => setLanguage('nl'));

describe('classification acceptance prompt', () => {
  it.each([
    [3, true, 3],
    [5, false, 4],
    [2, false, 0],
  ])('at ordinal %i with archiving %s lists %i notices', (ordinal, archiveRequired, count) => {
    render(<AcceptancePrompt {...base} ordinal={ordinal} archiveRequired={archiveRequired} onAccept={vi.fn()} onDecline={vi.fn()} />);
    expect(screen.queryAllByRole('listitem')).toHaveLength(count);
  });

  it('shows its fixed Dutch texts in any interface language, tinted in the level colour', () => {
    setLanguage('en');
    render(<AcceptancePrompt {...base} ordinal={3} archiveRequired onAccept={vi.fn()} onDecline={vi.fn()} />);
    const prompt = screen.getByRole('alertdialog', { name: 'Gerubriceerd gesprek' });
    expect(prompt).toHaveTextContent('U opent Dossier Noord, gerubriceerd als Departementaal vertrouwelijk.');
    expect(within(prompt).getByText('Dossier Noord').tagName).toBe('STRONG');
    expect(within(prompt).getAllByRole('listitem').map((item) => item.textContent)).toEqual([
      'Archivering is actief voor dit gesprek.',
      'Deel informatie alleen binnen geautoriseerde context.',
      'Export is beperkt voor dit rubriceringsniveau.',
    ]);
    // The chip and the icon circle use the "18" alpha of the level colour; the open button the colour itself.
    expect(within(prompt).getAllByText('Departementaal vertrouwelijk')[0]).toHaveStyle({ background: '#FFCC0018' });
    // White on the level's yellow would not read: the fill is the yellow darkened just enough.
    expect(screen.getByRole('button', { name: 'Openen' })).toHaveStyle({ background: levelButtonFill('#FFCC00') });
  });

  it.each([
    ['Openen', 'accepts'],
    ['Terug', 'declines'],
  ])('"%s" %s', async (label, answer) => {
    const onAccept = vi.fn();
    const onDecline = vi.fn();
    render(<AcceptancePrompt {...base} ordinal={4} archiveRequired={false} onAccept={onAccept} onDecline={onDecline} />);
    await userEvent.setup().click(screen.getByRole('button', { name: label }));
    expect(onAccept).toHaveBeenCalledTimes(answer === 'accepts' ? 1 : 0);
    expect(onDecline).toHaveBeenCalledTimes(answer === 'declines' ? 1 : 0);
  });
});
