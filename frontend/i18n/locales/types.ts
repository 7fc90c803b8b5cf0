import type nl from './nl';

/** The shape of a complete catalogue: Dutch carries every key the views look up. */
export type Catalogue = typeof nl;

/**
 * A catalogue that may leave entries out; those resolve to Dutch. Keys that Dutch lacks are
 * still rejected, so a misspelt key fails the type check instead of silently never showing.
 */
export type PartialCatalogue = DeepPartial<Catalogue>;

type DeepPartial<T> = { [K in keyof T]?: T[K] extends string ? string : DeepPartial<T[K]> };
