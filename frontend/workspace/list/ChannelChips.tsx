import type { ReactNode } from 'react';
import { useTranslate } from '../../i18n';
import { badgeText, type ChannelFilter, type ChipCounts } from '../conversationList';
import { BubblesIcon, LinesIcon, SignalIcon, WhatsAppIcon } from '../icons';

interface Chip {
  filter: ChannelFilter;
  label: string;
  colour: string;
  icon: ReactNode;
}

const CHIPS: readonly Chip[] = [
  { filter: 'all', label: 'Alles', colour: '#3478F6', icon: <LinesIcon /> },
  { filter: 'velmora', label: 'Velmora', colour: '#3478F6', icon: <BubblesIcon /> },
  { filter: 'whatsapp', label: 'WhatsApp', colour: '#25D366', icon: <WhatsAppIcon /> },
  { filter: 'signal', label: 'Signal', colour: '#3A76F0', icon: <SignalIcon /> },
];

export interface ChannelChipsProps {
  connected: ReadonlySet<string>;
  counts: ChipCounts;
  filter: ChannelFilter;
  onFilter(filter: ChannelFilter): void;
}

/** The channel filters; `all` and `velmora` always, WhatsApp and Signal only when that account is paired. */
export function ChannelChips({ connected, counts, filter, onFilter }: ChannelChipsProps) {
  const t = useTranslate();
  const chips = CHIPS.filter((chip) => chip.filter === 'all' || chip.filter === 'velmora' || connected.has(chip.filter));
  return (
    <div className="vm-chips" role="group" aria-label={t('a11y.channelFilter')}>
      {chips.map((chip) => {
        const active = chip.filter === filter;
        const count = counts[chip.filter];
        // The name holds what the chip shows: its count beside the channel's name.
        const shown = count > 0 ? `${chip.label} ${badgeText(count)}` : chip.label;
        return (
          <button
            key={chip.filter}
            type="button"
            className={active ? 'vm-channel-chip is-active' : 'vm-channel-chip'}
            style={active ? { background: chip.colour, color: '#fff' } : { color: chip.colour }}
            title={chip.label}
            aria-label={shown}
            aria-pressed={active}
            onClick={() => onFilter(chip.filter)}
          >
            {chip.icon}
            {count > 0 && (
              <span className="vm-channel-chip-badge" aria-hidden="true">
                {badgeText(count)}
              </span>
            )}
          </button>
        );
      })}
    </div>
  );
}
