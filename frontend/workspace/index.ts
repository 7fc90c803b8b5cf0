// What the rest of the front end may use from the workspace.
export { Workspace } from './Workspace';
export { errorTextKey } from './errorText';
export { UserSearchField } from './dialogs/UserSearchField';
export type { UserSearchFieldProps } from './dialogs/UserSearchField';
export { DialogFrame } from './dialogs/DialogFrame';
export type { DialogFrameProps } from './dialogs/DialogFrame';
export { useDialogAction } from './dialogs/useDialogAction';
export { isNarrowWindow, useNarrowWindow } from './layout';
export type { AcceptancePrompt } from './selectionGate';
