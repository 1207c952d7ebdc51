// The game's page as a player sees it, for the browser's tests: a page at
// its first frame, the canvas's pixels, the board read from them, and
// clicks at the game's own coordinates whatever the factor.
import { waitFor } from './harness.mjs';

export const CLIENT = { width: 390, height: 470 };
export const NEW_GAME = [315 + 37, 208 + 11];
export const GAME_CANVAS = '.kirpal-window:not(.kirpal-box) canvas';

// Whether the game's canvas shows the form (more than the page's colour).
export function drawn(page) {
  return page.evaluate(selector => {
    const canvas = document.querySelector(selector);
    if (!canvas) return false;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const colours = new Set();
    for (let i = 0; i < data.length && colours.size < 3; i += 4 * 97) colours.add(data[i] << 16 | data[i + 1] << 8 | data[i + 2]);
    return colours.size > 2;
  }, GAME_CANVAS);
}

// A page of its own context, at its first frame: the form drawn. Console
// errors go to `errors`.
export async function openGame(browser, url, errors, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, ...options });
  const page = await context.newPage();
  watchErrors(page, errors);
  await page.goto(url);
  await waitFor('the first frame', () => drawn(page));
  return page;
}

export function watchErrors(page, errors) {
  page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', e => errors.push(e.message));
}

// The canvas's device pixels as RGBA bytes.
export async function canvasPixels(page) {
  const b64 = await page.evaluate(selector => {
    const canvas = document.querySelector(selector);
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(text);
  }, GAME_CANVAS);
  return Buffer.from(b64, 'base64');
}

// The board's cells that are not empty grey, as "row,column", read at each
// cell's centre in designed pixels times the canvas's factor.
export function board(page) {
  return page.evaluate(selector => {
    const canvas = document.querySelector(selector);
    const k = canvas.width / 390;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const cells = [];
    for (let r = 0; r < 30; ++r)
      for (let c = 0; c < 20; ++c) {
        const x = (10 + c * 15 + 7) * k, y = (10 + r * 15 + 7) * k;
        const i = (y * canvas.width + x) * 4;
        if (data[i] !== 128 || data[i + 1] !== 128 || data[i + 2] !== 128) cells.push(`${r},${c}`);
      }
    return cells.sort().join(' ');
  }, GAME_CANVAS);
}

// A click at designed client coordinates, through the page as a player's.
export async function click(page, [x, y]) {
  const box = await page.locator(GAME_CANVAS).boundingBox();
  await page.mouse.click(box.x + (x + 0.5) * box.width / CLIENT.width,
                         box.y + (y + 0.5) * box.height / CLIENT.height);
}

