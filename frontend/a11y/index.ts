// Accessibility helpers shared by the views: the workspace's live region and arrow-key movement.
export { announce, LiveAnnouncer } from './announcer';
export { moveFocusWithArrows, nextIndex } from './rovingFocus';
export { focusAfterRender } from './focusAfterRender';
export { useEscapeReturnsFocus } from './useEscapeReturnsFocus';
