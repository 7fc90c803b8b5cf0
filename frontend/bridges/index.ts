// What the rest of the front end may use from the bridges.
import './bridges.css';
export { ConnectedAccounts } from './ConnectedAccounts';
export { ExternalContactDialog } from './ExternalContactDialog';
export type { ExternalContactDialogProps } from './ExternalContactDialog';
