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

// Hands a module of ours to one library's import of `source` in place of what it names.
const redirectImport = (name: string, source: string, importer: RegExp, target: string) => ({
  name,
  enforce: 'pre' as const,
  resolveId(id: string, from: string | undefined) {
    return id === source && from && importer.test(from.replaceAll('\\', '/')) ? fileURLToPath(new URL(target, import.meta.url)) : null;
  },
});

// The Matrix SDK loads its encryption module only when encryption is initialised, which this front
// end never does; a stand-in keeps that module and its WebAssembly file out of the bundle.
const withoutEncryptionModule = () =>
  redirectImport('velmora-without-encryption-module', './rust-crypto/index.ts', /\/matrix-js-sdk\/src\/client\.ts$/, './auth/noEncryption.ts');

// The Matrix SDK built from the TypeScript sources it ships rather than from its published
// build, which turns class fields, object spread and async functions into helper calls that
// JavaScriptCore runs markedly slower on the path that reads the first sync.
const sdkFromSources = () => ({
  name: 'velmora-matrix-sdk-sources',
  enforce: 'pre' as const,
  resolveId(id: string) {
    const match = /^matrix-js-sdk(?:\/lib\/(.+?)(?:\.js)?)?$/.exec(id);
    return match ? fileURLToPath(new URL(`../node_modules/matrix-js-sdk/src/${match[1] ?? 'browser-index'}.ts`, import.meta.url)) : null;
  },
});

// The Matrix SDK's look-alike mapping through a table lookup instead of the package's regular
// expression (see matrix/unhomoglyph.ts); only the SDK's import is redirected.
const lookupHomoglyphs = () => redirectImport('velmora-lookup-homoglyphs', 'unhomoglyph', /\/matrix-js-sdk\//, './matrix/unhomoglyph.ts');

// The large libraries go into chunks of their own, each with the packages they depend on, so
// that the entry holds only our own code. A package needed by two groups stays with the first.
const VENDOR_GROUPS: ReadonlyArray<[string, string[]]> = [
  ['view', ['react', 'react-dom', 'react-router-dom', 'i18next', 'react-i18next', 'zustand', 'keycloak-js']],
  ['matrix-sdk', ['matrix-js-sdk']],
  ['livekit', ['livekit-client', '@livekit/components-react']],
];

function withDependencies(roots: string[], into: Map<string, string>, chunk: string): void {
  const pending = [...roots];
  while (pending.length > 0) {
    const name = pending.pop()!;
    if (into.has(name)) continue;
    let manifest: { dependencies?: Record<string, string> };
    try {
      manifest = JSON.parse(readFileSync(new URL(`../node_modules/${name}/package.json`, import.meta.url), 'utf8'));
    } catch {
      continue; // optional or nested dependency: it falls to whichever chunk imports it
    }
    into.set(name, chunk);
    pending.push(...Object.keys(manifest.dependencies ?? {}));
  }
}

const packageChunk = new Map<string, string>();
for (const [chunk, roots] of VENDOR_GROUPS) withDependencies(roots, packageChunk, chunk);

function vendorChunk(id: string): string | undefined {
  const match = /\/node_modules\/((?:@[^/]+\/)?[^/]+)\//.exec(id);
  return match ? packageChunk.get(match[1]) : undefined;
}

export default defineConfig({
  root,
  publicDir: false,
  plugins: [react(), staticFiles(), sdkFromSources(), withoutEncryptionModule(), lookupHomoglyphs()],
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
    rollupOptions: {
      // The large libraries in chunks of their own, so that the entry holds only our own code.
      output: { manualChunks: vendorChunk },
    },
  },
  server: { port: 5173, strictPort: true },
  test: {
    environment: 'jsdom',
    globals: true,
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['dist/**', 'node_modules/**'],
    setupFiles: [fileURLToPath(new URL('./test-setup.ts', import.meta.url))],
    // A safety net for loaded CI machines, not a speed limit: speed is measured in the benchmarks.
    testTimeout: 15_000,
  },
});
