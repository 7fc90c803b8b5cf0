// The frame arranges sidebar, full-width list, main area and tab bar by window width; it owns no state.
import type { MouseEvent, ReactNode } from 'react';
import { useTranslate } from '../../i18n';

/** The element the skip link moves focus to: the main area, or the full-width list that stands in for it. */
export const CONTENT_ID = 'vm-content';

/**
 * The first Tab stop of the workspace: past the sidebar straight to the content. Focus moves by
 * script, since the address must not change (a hash would be a navigation in the desktop window).
 */
function SkipLink() {
  const t = useTranslate();
  const skip = (event: MouseEvent) => {
    event.preventDefault();
    const content = document.getElementById(CONTENT_ID);
    const target = content?.querySelector<HTMLElement>('textarea') ?? content;
    target?.focus();
  };
  return (
    <a className="vm-skip-link" href={`#${CONTENT_ID}`} onClick={skip}>
      {t('a11y.skipToContent')}
    </a>
  );
}

export interface AppFrameProps {
  narrow: boolean;
  sidebarOpen: boolean;
  /** Narrow windows: the full-width list replaces the main area (tab `chats`, no open conversation). */
  showFullList: boolean;
  sidebar: ReactNode;
  fullList: ReactNode;
  main: ReactNode;
  tabBar: ReactNode;
}

export function AppFrame({ narrow, sidebarOpen, showFullList, sidebar, fullList, main, tabBar }: AppFrameProps) {
  return (
    <div className={narrow ? 'vm-frame is-narrow' : 'vm-frame'}>
      <SkipLink />
      <div className="vm-frame-row">
        {!narrow && (
          <aside className={sidebarOpen ? 'vm-sidebar' : 'vm-sidebar is-closed'} inert={!sidebarOpen}>
            {sidebar}
          </aside>
        )}
        {narrow && showFullList ? (
          <main id={CONTENT_ID} tabIndex={-1} className="vm-full-list">
            {fullList}
          </main>
        ) : (
          <main id={CONTENT_ID} tabIndex={-1} className="vm-main">
            {main}
          </main>
        )}
      </div>
      {narrow && tabBar}
    </div>
  );
}
