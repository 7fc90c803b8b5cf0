// The front end's entry. The imports run in this order, each once, before anything is drawn:
import 'vite/modulepreload-polyfill'; // 1. fetch module preloads where the web view cannot
import '../i18n'; // 2. localisation in the stored language
import '../store'; // 3. the app store, with the stored theme already on the document
import '../theme';
import '../auth'; // 4. the identity-provider adapter (sends nothing yet)
import './device'; // 5. the device label and platform name
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router-dom';
import './failurePageTexts';
import { RootView } from './RootView';

// 6. the root view; the router wraps the views but defines no routes.
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <BrowserRouter>
      <RootView />
    </BrowserRouter>
  </StrictMode>,
);
