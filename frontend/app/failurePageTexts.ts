// Hands the desktop shell its failure page's texts in the user's language, from the start on.
import { i18n, translate } from '../i18n';
import { keepFailurePageTexts } from './desktopShell';

keepFailurePageTexts(i18n, translate);
