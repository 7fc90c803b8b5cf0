import { useTranslate } from '../../i18n';
import { useAppStore } from '../../store';
import { MoonIcon, SignOutIcon, SunIcon } from '../icons';
import { localpart } from '../userIds';
import { BrandRing } from './BrandRing';

export interface SidebarHeaderProps {
  onOpenSettings(): void;
  onSignOut(): void;
}

/** User chip, theme toggle and sign-out, in that order, above the sidebar's list. */
export function SidebarHeader({ onOpenSettings, onSignOut }: SidebarHeaderProps) {
  const t = useTranslate();
  const userId = useAppStore((s) => s.userId);
  const theme = useAppStore((s) => s.theme);
  const toggleTheme = useAppStore((s) => s.toggleTheme);
  const themeLabel = theme === 'dark' ? t('settings.lightMode') : t('settings.darkMode');

  return (
    <div className="vm-sidebar-header">
      <button type="button" className="vm-user-chip" title={t('settings.title')} onClick={onOpenSettings}>
        <BrandRing ring={28} logo={16} border={2} />
        <span className="vm-user-chip-name">
          {userId ? localpart(userId) : t('common.unknown')}
        </span>
      </button>
      <button type="button" className="vm-icon-button" title={themeLabel} aria-label={themeLabel} onClick={toggleTheme}>
        {theme === 'dark' ? <SunIcon size={18} /> : <MoonIcon size={18} />}
      </button>
      <button type="button" className="vm-icon-button" title={t('auth.logout')} aria-label={t('auth.logout')} onClick={onSignOut}>
        <SignOutIcon size={18} />
      </button>
    </div>
  );
}
