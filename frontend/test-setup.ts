import '@testing-library/jest-dom/vitest';
import { configure } from '@testing-library/react';

// Component tests share two cores with the rest of the suite; give findBy/waitFor room beyond the
// 1 s default so that a busy machine does not fail a test whose outcome is already decided.
configure({ asyncUtilTimeout: 4000 });
