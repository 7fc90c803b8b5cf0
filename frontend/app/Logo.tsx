import { createElement, type ReactElement } from 'react';
// The document icon is the one drawing of the emblem; the view draws the same shapes.
import emblemSource from '../favicon.svg?raw';

const VIEW_WIDTH = 851.36;
const VIEW_HEIGHT = 786.34;

const camelCase = (name: string) => name.replace(/-([a-z])/g, (_m, letter: string) => letter.toUpperCase());

// The icon's shapes as view elements, without its own fill so that the colour input applies.
function emblemShapes(): ReactElement[] {
  const svg = new DOMParser().parseFromString(emblemSource, 'image/svg+xml').documentElement;
  return Array.from(svg.children).map((shape, index) => {
    const props: Record<string, string | number> = { key: index };
    for (const { name, value } of Array.from(shape.attributes)) {
      if (name !== 'fill') props[camelCase(name)] = value;
    }
    return createElement(shape.tagName, props);
  });
}

let shapes: ReactElement[] | null = null;

export interface LogoProps {
  /** Width in pixels. */
  size?: number;
  color?: string;
  className?: string;
}

/** The maker's emblem at a given width; the height keeps the drawing's proportions. */
export function Logo({ size = 32, color = '#3985FF', className }: LogoProps) {
  shapes ??= emblemShapes();
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      viewBox={`0 0 ${VIEW_WIDTH} ${VIEW_HEIGHT}`}
      width={size}
      height={Math.round((size * VIEW_HEIGHT) / VIEW_WIDTH)}
      fill={color}
      className={className}
      role="img"
      aria-label="Ostrel"
    >
      {shapes}
    </svg>
  );
}
