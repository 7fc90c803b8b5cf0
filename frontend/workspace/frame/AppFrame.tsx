// The frame arranges sidebar, full-width list, main area and tab bar by window width; it owns no state.
import type { ReactNode } from 'react';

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
      <div className="vm-frame-row">
        {!narrow && (
          <aside className={sidebarOpen ? 'vm-sidebar' : 'vm-sidebar is-closed'} inert={!sidebarOpen}>
            {sidebar}
          </aside>
        )}
        {narrow && showFullList ? <div className="vm-full-list">{fullList}</div> : <main className="vm-main">{main}</main>}
      </div>
      {narrow && tabBar}
    </div>
  );
}
