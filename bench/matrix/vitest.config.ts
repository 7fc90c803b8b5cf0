// Runs the conversation-model benchmark with the front end's own settings and test environment.
import { defineConfig, mergeConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';
import frontend from '../../frontend/vite.config';

export default mergeConfig(
  frontend,
  defineConfig({
    root: fileURLToPath(new URL('../..', import.meta.url)),
    test: { benchmark: { include: ['bench/matrix/*.bench.ts'] } },
  }),
);
