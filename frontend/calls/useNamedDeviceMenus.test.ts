import { describe, expect, it } from 'vitest';
import { nameDeviceMenus } from './useNamedDeviceMenus';

describe('nameDeviceMenus', () => {
  it('names the camera and microphone menu buttons and leaves other buttons alone', () => {
    const root = document.createElement('div');
    root.innerHTML = `
      <div class="lk-button-group audio"><button class="lk-button">Microfoon</button>
        <div class="lk-button-group-menu"><button class="lk-button-menu"></button></div></div>
      <div class="lk-button-group video"><button class="lk-button">Camera</button>
        <div class="lk-button-group-menu"><button class="lk-button-menu"></button></div></div>`;
    nameDeviceMenus(root, { camera: 'Camera kiezen', microphone: 'Microfoon kiezen' });
    expect([...root.querySelectorAll('button')].map((b) => b.getAttribute('aria-label'))).toEqual([null, 'Microfoon kiezen', null, 'Camera kiezen']);
  });
});
