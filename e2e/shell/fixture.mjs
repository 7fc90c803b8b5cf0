// The fixture build of the shell: the same program around the small table of
// shell/tests/fixture-dist, whose page stays put (the real front end leaves for the identity
// provider at once). Built by CMake into build/e2e/.
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const FIXTURE_EXECUTABLE = resolve(fileURLToPath(new URL('../../build/e2e/velmora-shell-fixture', import.meta.url)));
export const FIXTURE_DIST = resolve(fileURLToPath(new URL('../../shell/tests/fixture-dist', import.meta.url)));
// Its identity provider address (VELMORA_FIXTURE_IDP_URL in shell/CMakeLists.txt).
export const FIXTURE_IDP_URL = 'http://127.0.0.1:18008';
