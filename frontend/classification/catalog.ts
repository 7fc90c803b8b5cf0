// The catalogue of classification levels, loaded once per sign-in into the app store.
import { getCatalogLevels } from '../api';
import { findCatalogLevel, useAppStore } from '../store';

export { findCatalogLevel };

/**
 * Loads the catalogue after the chat session has been provisioned. Always in Dutch: the label is
 * written into room state, where every member reads it whatever their interface language. A failure
 * leaves the catalogue as it was and is not retried.
 */
export async function loadCatalog(): Promise<void> {
  try {
    const levels: unknown = await getCatalogLevels('nl');
    // Anything but a list would break every later lookup; treat it like a refused request.
    if (!Array.isArray(levels)) throw new Error('Catalogue response is not a list');
    useAppStore.getState().setCatalogLevels(levels);
    console.info(`[Velmora] Catalog loaded: ${levels.length} classification levels`);
  } catch (error) {
    console.warn('[Velmora] Failed to load classification catalog:', error);
  }
}
