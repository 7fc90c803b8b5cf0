import { setLanguage } from '../i18n';
import { useAppStore } from '../store';
import { findCatalogLevel, loadCatalog } from './catalog';
import { CATALOG, useTestCatalog } from './testing/catalog';

const fetchMock = vi.fn<typeof fetch>();

beforeEach(() => {
  vi.stubGlobal('fetch', fetchMock);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  fetchMock.mockReset();
  setLanguage('nl');
  useAppStore.getState().setCatalogLevels([]);
});

describe('loading the catalogue', () => {
  it('asks for the Dutch catalogue whatever the interface language, stores it and logs the count', async () => {
    setLanguage('en');
    fetchMock.mockResolvedValue(new Response(JSON.stringify(CATALOG), { status: 200 }));
    await loadCatalog();
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(new URL(String(fetchMock.mock.calls[0][0])).searchParams.get('locale')).toBe('nl');
    expect(useAppStore.getState().catalogLevels).toEqual(CATALOG);
    expect(console.info).toHaveBeenCalledWith('[Velmora] Catalog loaded: 6 classification levels');
  });

  it.each([
    ['a refusal', () => Promise.resolve(new Response('{"error":"nope"}', { status: 503 }))],
    ['an unreachable backend', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['an answer that is not a list', () => Promise.resolve(new Response('{"levels":[]}', { status: 200 }))],
  ])('after %s logs a warning, keeps the catalogue and does not retry', async (_case, answer) => {
    useTestCatalog(CATALOG.slice(0, 2));
    fetchMock.mockImplementation(answer);
    await loadCatalog();
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(useAppStore.getState().catalogLevels).toEqual(CATALOG.slice(0, 2));
    expect(console.warn).toHaveBeenCalledWith('[Velmora] Failed to load classification catalog:', expect.anything());
  });
});

describe('catalogue lookup', () => {
  beforeEach(() => useTestCatalog());

  it.each([
    ['STGC', 'STGC'],
    ['stgc', 'STGC'],
    ['StGc', 'STGC'],
    ['STG', undefined],
    ['', undefined],
  ])('%j finds %s', (code, found) => {
    expect(findCatalogLevel(code)?.code).toBe(found);
  });
});
