// Builds the Matrix end-to-end harness page with the front end's own settings.
import { defineConfig, mergeConfig } from 'vite';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import frontend from '../../frontend/vite.config';

export default mergeConfig(
  // The front end's own plugins also copy its static files, which this page does not need.
  { ...frontend, plugins: [react()] },
  defineConfig({
    root: fileURLToPath(new URL('.', import.meta.url)),
    build: {
      outDir: fileURLToPath(new URL('../../build/e2e-matrix', import.meta.url)),
      emptyOutDir: true,
      rollupOptions: { input: fileURLToPath(new URL('index.html', import.meta.url)) },
    },
  }),
);
