// The level chip of the room header: a button that opens the change dialog.
import type { CSSProperties } from 'react';
import { useTranslate } from '../i18n';
import { ChevronDownIcon } from './icons';
import { levelTextStyle } from './levelColours';
import { Alpha, NEUTRAL_COLOR, tint } from './rules';
import type { RoomClassification } from './types';

export interface ClassificationBadgeProps {
  classification: RoomClassification | null;
  onClick?(): void;
}

export function ClassificationBadge({ classification, onClick }: ClassificationBadgeProps) {
  const t = useTranslate();
  const color = classification?.color ?? NEUTRAL_COLOR;
  // Unclassified follows the theme; a level keeps its own colour in both themes.
  const style: CSSProperties = classification
    ? { ...levelTextStyle(color), background: tint(color, Alpha.badgeBackground), borderColor: tint(color, Alpha.badgeBorder) }
    : { color: 'var(--color-vm-text-muted)', background: 'none', borderColor: 'var(--color-vm-border-dark)' };
  return (
    <button
      type="button"
      className={classification ? 'vm-class-badge vm-level-ink' : 'vm-class-badge'}
      style={style}
      title={t('classification.changeClassification')}
      onClick={onClick}
    >
      <span className="vm-class-dot" style={{ background: color }} aria-hidden="true" />
      <span className="vm-class-badge-label">{classification?.levelLabel ?? t('classification.noClassification')}</span>
      <ChevronDownIcon size={14} />
    </button>
  );
}
