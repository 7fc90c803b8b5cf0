import { useAppStore } from '../store';
import { dialogOrdinal, isEscalation, isExportRestricted, promptNotices } from './rules';
import { useTestCatalog } from './testing/catalog';
import type { RoomClassification } from './types';

beforeEach(() => useTestCatalog());
afterEach(() => useAppStore.getState().setCatalogLevels([]));

describe('ordinals of the change dialog', () => {
  it.each([
    [null, -1],
    ['INTERNAL', 2],
    ['internal', 2],
    ['NOT-IN-CATALOGUE', 0],
  ])('%s has ordinal %i', (code, ordinal) => {
    expect(dialogOrdinal(code)).toBe(ordinal);
  });

  it.each([
    ['INTERNAL', 'STGC', true],
    ['STGC', 'INTERNAL', false],
    ['INTERNAL', 'INTERNAL', false],
    ['public', 'PUBLIC', false],
    ['NOT-IN-CATALOGUE', 'PUBLIC', true],
    [null, 'STGG', false],
    ['INTERNAL', null, false],
  ])('from %s to %s warns: %s', (current, selected, warns) => {
    expect(isEscalation(current, selected)).toBe(warns);
  });

  it('never warns while the catalogue is missing, since every ordinal is then 0', () => {
    useAppStore.getState().setCatalogLevels([]);
    expect(isEscalation('PUBLIC', 'STGG')).toBe(false);
  });
});

describe('acceptance prompt notices', () => {
  const ARCHIVE = 'Archivering is actief voor dit gesprek.';
  const SHARE = 'Deel informatie alleen binnen geautoriseerde context.';
  const EXPORT = 'Export is beperkt voor dit rubriceringsniveau.';
  const STRICT = 'Strengere beveiligingsmaatregelen zijn van toepassing.';
  const CONTENT = 'Notificaties tonen geen berichtinhoud.';

  it.each([
    [3, true, [ARCHIVE, SHARE, EXPORT]],
    [5, false, [SHARE, EXPORT, STRICT, CONTENT]],
    [6, true, [ARCHIVE, SHARE, EXPORT, STRICT, CONTENT]],
    [4, false, [SHARE, EXPORT]],
    [2, true, [ARCHIVE]],
    [0, false, []],
  ])('ordinal %i with archiving %s', (ordinal, archive, notices) => {
    expect(promptNotices(ordinal, archive)).toEqual(notices);
  });
});

describe('export status', () => {
  const at = (ordinal: number) => ({ ordinal }) as RoomClassification;
  it.each([
    ['unclassified', null, false],
    ['ordinal 2', at(2), false],
    ['ordinal 3', at(3), true],
    ['ordinal 6', at(6), true],
  ])('%s is restricted: %s', (_case, classification, restricted) => {
    expect(isExportRestricted(classification)).toBe(restricted);
  });
});
