import { render, screen } from '@testing-library/react';
import emblemSource from '../favicon.svg?raw';
import { Logo } from './Logo';

it.each([
  [32, 30], // 29.56 rounded
  [16, 15],
  [24, 22],
  [40, 37],
])('at width %d it is %d pixels high', (size, height) => {
  render(<Logo size={size} />);
  const logo = screen.getByRole('img', { name: 'Ostrel' });
  expect(logo).toHaveAttribute('width', String(size));
  expect(logo).toHaveAttribute('height', String(height));
});

it('draws the document icon’s shapes in the requested colour', () => {
  render(<Logo color="var(--color-vm-blue)" />);
  const logo = screen.getByRole('img', { name: 'Ostrel' });
  expect(logo).toHaveAttribute('fill', 'var(--color-vm-blue)');
  const icon = new DOMParser().parseFromString(emblemSource, 'image/svg+xml').documentElement;
  expect(logo.children).toHaveLength(icon.children.length);
  Array.from(icon.children).forEach((shape, i) => {
    expect(logo.children[i].tagName).toBe(shape.tagName);
    for (const attribute of ['d', 'points', 'fill-rule']) {
      expect(logo.children[i].getAttribute(attribute)).toBe(shape.getAttribute(attribute));
    }
    expect(logo.children[i].hasAttribute('fill')).toBe(false);
  });
});
