import type { ReactNode } from 'react';
import { useTranslate } from '../../i18n';
import { BubblesIcon, CogIcon, ShieldTickIcon } from '../icons';
import type { WorkspaceTab } from '../useWorkspaceState';

const TABS: readonly { tab: WorkspaceTab; labelKey: string; icon: ReactNode }[] = [
  { tab: 'chats', labelKey: 'nav.chats', icon: <BubblesIcon size={22} /> },
  { tab: 'security', labelKey: 'nav.security', icon: <ShieldTickIcon size={22} /> },
  { tab: 'settings', labelKey: 'nav.settings', icon: <CogIcon size={22} /> },
];

/** Narrow windows only; it carries no unread counts. */
export function TabBar({ tab, onChange }: { tab: WorkspaceTab; onChange(tab: WorkspaceTab): void }) {
  const t = useTranslate();
  return (
    <nav className="vm-tab-bar" aria-label={t('a11y.mainNavigation')}>
      {TABS.map((entry) => (
        <button
          key={entry.tab}
          type="button"
          className={entry.tab === tab ? 'vm-tab is-active' : 'vm-tab'}
          aria-current={entry.tab === tab ? 'page' : undefined}
          onClick={() => onChange(entry.tab)}
        >
          {entry.icon}
          <span>{t(entry.labelKey)}</span>
        </button>
      ))}
    </nav>
  );
}
