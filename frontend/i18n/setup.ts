import i18next, { type i18n as I18n, type Resource } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { FALLBACK_LANGUAGE } from './languages';

export type Catalogue = Record<string, unknown>;

export interface TranslateOptions {
  /** Selects the plural form and fills {{count}}. */
  count?: number;
  /** Shown when no language has the key. */
  defaultValue?: string;
  [placeholder: string]: unknown;
}

/**
 * A localisation instance over the given catalogues, ready before it returns.
 *
 * i18next already resolves a key the way the interface needs: for each language in turn (the
 * chosen one, then Dutch) it tries `_zero` for a count of 0, then the language's own plural
 * category, then the plain key, so a Polish "few" without an entry falls to the Dutch "other"
 * rather than to a Polish plain key. The options below pin the remaining choices:
 * - `load: 'currentOnly'` keeps a regional code such as "en-GB" from also searching "en";
 *   the chosen code and Dutch are the only languages searched;
 * - no escaping: views render the result as text, never as markup, so a display name with
 *   "<b>" must arrive unchanged; `skipOnVariables` (i18next's default, set explicitly here)
 *   keeps "{{…}}" or "$t(…)" inside a value from being expanded a second time.
 */
export function createLocalisation(catalogues: Record<string, Catalogue>, language: string): I18n {
  const resources: Resource = {};
  for (const [code, catalogue] of Object.entries(catalogues)) resources[code] = { translation: catalogue as Resource[string][string] };

  const instance = i18next.createInstance();
  instance.use(initReactI18next);
  void instance.init({
    resources,
    lng: language,
    fallbackLng: FALLBACK_LANGUAGE,
    load: 'currentOnly',
    ns: ['translation'],
    defaultNS: 'translation',
    // One namespace: a ":" in a key (or in a failure message passed through as a key) is text.
    nsSeparator: false,
    initAsync: false,
    returnNull: false,
    interpolation: { escapeValue: false, skipOnVariables: true },
    react: { useSuspense: false },
  });
  return instance;
}
