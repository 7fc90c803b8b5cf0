import { linkingCodePath } from './LinkingCode';

it.each([
  // 14 bytes fit version 1 (21 modules) at level M; 17 bytes fit version 1 only at level L.
  ['0123456789abcd', 21],
  ['https://wa.me/abc', 25],
])('draws %s at level M in the smallest version, from the edge', (text, modules) => {
  const drawn = linkingCodePath(text);
  expect(drawn.modules).toBe(modules);
  // The finder pattern's corner module is dark and lies at 0,0: no quiet zone inside the drawing.
  expect(drawn.path.startsWith('M0 0h1v1h-1z')).toBe(true);
});
