import { useTranslation } from 'react-i18next';
import { LANGUAGE_STORAGE_KEY, storedLanguage } from './languages';
import { createLocalisation, type Catalogue, type TranslateOptions } from './setup';
import cs from './locales/cs';
import de from './locales/de';
import en from './locales/en';
import es from './locales/es';
import fr from './locales/fr';
import it from './locales/it';
import nl from './locales/nl';
import pl from './locales/pl';

export { LANGUAGES, FALLBACK_LANGUAGE, type LanguageCode } from './languages';
export type { TranslateOptions } from './setup';

const catalogues: Record<string, Catalogue> = { nl, en, fr, de, pl, es, it, cs };

/** The document's localisation, started with the stored language. */
export const i18n = createLocalisation(catalogues, storedLanguage());

/** The text for a key in the current language (see createLocalisation for the resolution order). */
export function translate(key: string, options?: TranslateOptions): string {
  return i18n.t(key, options as Record<string, unknown>) as string;
}

/** The language code in force, exactly as chosen or stored. */
export function currentLanguage(): string {
  return i18n.language;
}

/**
 * Stores the choice, then switches; every view using `useTranslate` redraws at once. A failure to
 * write the storage is not caught, and the language then stays as it was.
 */
export function setLanguage(code: string): void {
  localStorage.setItem(LANGUAGE_STORAGE_KEY, code);
  void i18n.changeLanguage(code);
}

/** `translate` for views: the view redraws when the language changes. */
export function useTranslate(): (key: string, options?: TranslateOptions) => string {
  const { t } = useTranslation('translation', { i18n });
  return (key, options) => t(key, options as Record<string, unknown>) as string;
}
