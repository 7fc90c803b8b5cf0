/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';
import { readFileSync } from 'node:fs';

const root = fileURLToPath(new URL('.', import.meta.url));

// Deployment settings are fixed at build time; the defaults point at the local stack.
const setting = (name: string, fallback: string) => JSON.stringify(process.env[name] ?? fallback);

// index.html, manifest.json and favicon.svg sit beside the sources; the last two are copied
// into the bundle unchanged under their own names.
const staticFiles = () => ({
  name: 'velmora-static-files',
  generateBundle(this: { emitFile(file: { type: 'asset'; fileName: string; source: Uint8Array }): string }) {
    for (const fileName of ['manifest.json', 'favicon.svg']) {
      this.emitFile({ type: 'asset', fileName, source: readFileSync(new URL(fileName, import.meta.url)) });
    }
  },
});

export default defineConfig({
  root,
  publicDir: false,
  plugins: [react(), staticFiles()],
  define: {
    __VELMORA_IDP_URL__: setting('VELMORA_IDP_URL', 'http://127.0.0.1:8008'),
    __VELMORA_BACKEND_URL__: setting('VELMORA_BACKEND_URL', 'http://127.0.0.1:8008'),
    __VELMORA_HOMESERVER_URL__: setting('VELMORA_HOMESERVER_URL', 'http://127.0.0.1:8008'),
    __VELMORA_SERVER_NAME__: setting('VELMORA_SERVER_NAME', 'velmora.local'),
    __VELMORA_MEDIA_URL__: setting('VELMORA_MEDIA_URL', 'ws://127.0.0.1:8008'),
    __VELMORA_ORGANIZER__: setting('VELMORA_ORGANIZER', 'noreply@velmora.local'),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
  },
  server: { port: 5173, strictPort: true },
  test: {
    environment: 'jsdom',
    globals: true,
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['dist/**', 'node_modules/**'],
    setupFiles: [fileURLToPath(new URL('./test-setup.ts', import.meta.url))],
  },
});
