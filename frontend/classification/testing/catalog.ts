// A small catalogue for the classification tests: five active levels and one retired one.
import { useAppStore } from '../../store';
import type { CatalogLevel } from '../types';

function level(code: string, ordinal: number, color: string, fields: Partial<CatalogLevel> = {}): CatalogLevel {
  return {
    code,
    label: `Label ${code}`,
    color,
    ordinal,
    isActive: true,
    archivingRequired: ordinal >= 2,
    federationAllowed: ordinal <= 2,
    retentionDays: ordinal * 365,
    ...fields,
  };
}

export const CATALOG: CatalogLevel[] = [
  level('PUBLIC', 1, '#34C759', { label: 'Openbaar', description: 'Mag openbaar.' }),
  level('INTERNAL', 2, '#007AFF', { label: 'Intern gebruik' }),
  level('RETIRED', 2, '#5856D6', { label: 'Oud niveau', isActive: false }),
  level('DEPV', 3, '#FFCC00', { label: 'Departementaal vertrouwelijk' }),
  level('STGC', 4, '#FF9500', { label: 'Stg. Confidentieel' }),
  level('STGG', 5, '#FF3B30', { label: 'Stg. Geheim' }),
];

export function useTestCatalog(levels: CatalogLevel[] = CATALOG): void {
  useAppStore.getState().setCatalogLevels(levels);
}
