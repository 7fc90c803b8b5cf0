// What the rest of the front end may use from the classification feature.
import { registerRoomStateReaders } from '../matrix/roomReaders';
import { readRoomClassification } from './roomClassification';

export type { CatalogLevel, RoomClassification } from './types';
export { loadCatalog, findCatalogLevel } from './catalog';
export { readRoomClassification } from './roomClassification';
export { PROMPT_ORDINAL } from './rules';
export { levelButtonFill, levelTextStyle } from './levelColours';
export { RoomHeader } from './RoomHeader';
export type { RoomHeaderProps } from './RoomHeader';
export { ClassificationDialog } from './ClassificationDialog';
export type { ClassificationDialogProps } from './ClassificationDialog';
export { AcceptancePrompt } from './AcceptancePrompt';
export type { AcceptancePromptProps } from './AcceptancePrompt';
export { RoomInfoPanel } from './RoomInfoPanel';
export type { RoomInfoPanelProps } from './RoomInfoPanel';

// The conversation model reads every room's classification through this reader from the moment the
// feature is loaded, which the root view does at start-up (it needs `loadCatalog`).
registerRoomStateReaders({ classification: readRoomClassification });
