// The browser's page end to end, in Debian's chromium: it loads without a
// console error; at factor 1 its canvas equals the Linux program's client
// area pixel for pixel; "НОВАЯ ИГРА" brings a piece and ArrowLeft moves it
// one column without scrolling the page; "?" opens the about box over the
// game, which goes on behind it, Enter closes it, and ArrowLeft pressed
// next, with no click, moves the piece; a lost game shows the loss box; at
// a device scale factor of 2 the canvas has 780 x 940 device pixels, each
// designed pixel a 2 x 2 square, and a click still lands.
//
//     node tests/web/e2e.mjs BUILD_DIR [LINUX_CLIENT_RGBA]
//
// LINUX_CLIENT_RGBA is tests/web/linux_reference.py's picture; without it the
// comparison is skipped, or fails where KIRPAL_STRICT=ON.
import fs from 'node:fs';
import { check, launch, runCases, serve, waitFor } from './harness.mjs';

const [dir, referencePath] = process.argv.slice(2);
const strict = process.env.KIRPAL_STRICT === 'ON';
const CLIENT = { width: 390, height: 470 };
const NEW_GAME = [315 + 37, 208 + 11];
const LEVEL_UP = [352 + 11, 172 + 11];
const ABOUT = [315 + 37, 8 + 11];
const ABOUT_BOX = ['О программе . . .', 'Кирпал 1.0.0.0\nZumbra'];
const LOSS_BOX = ['Ну наконец то...', 'Вы проиграли!!!'];
const GAME_CANVAS = '.kirpal-window:not(.kirpal-box) canvas';

const { server, url } = await serve(dir);
const browser = await launch();
const consoleErrors = [];

// A page of its own context, at its first frame: the form drawn.
async function open(options = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, ...options });
  const page = await context.newPage();
  page.on('console', m => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  page.on('pageerror', e => consoleErrors.push(e.message));
  await page.goto(url);
  await waitFor('the first frame', () => page.evaluate(selector => {
    const canvas = document.querySelector(selector);
    if (!canvas) return false;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const colours = new Set();
    for (let i = 0; i < data.length && colours.size < 3; i += 4 * 97) colours.add(data[i] << 16 | data[i + 1] << 8 | data[i + 2]);
    return colours.size > 2;
  }, GAME_CANVAS));
  return page;
}

// The canvas's device pixels as RGBA bytes.
async function canvasPixels(page) {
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
function board(page) {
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

function shifted(cells, dr, dc) {
  return cells.split(' ').filter(Boolean).map(cell => {
    const [r, c] = cell.split(',').map(Number);
    return `${r + dr},${c + dc}`;
  }).sort().join(' ');
}

// ArrowLeft moves the piece one column; it may also fall a row meanwhile.
async function movesLeft(page, what) {
  const before = await board(page);
  await page.keyboard.press('ArrowLeft');
  await waitFor(`the piece one column to the left ${what}`, async () => {
    const now = await board(page);
    return now === shifted(before, 0, -1) || now === shifted(before, 1, -1);
  });
}

// A click at designed client coordinates, through the page as a player's.
async function click(page, [x, y]) {
  const box = await page.locator(GAME_CANVAS).boundingBox();
  await page.mouse.click(box.x + (x + 0.5) * box.width / CLIENT.width,
                         box.y + (y + 0.5) * box.height / CLIENT.height);
}

// The message boxes shown, as [caption, text] (the text the canvas draws is
// also its fallback content).
function boxes(page) {
  return page.evaluate(() => [...document.querySelectorAll('.kirpal-box')]
    .filter(box => box.style.display !== 'none')
    .map(box => [box.getAttribute('aria-label'), box.querySelector('canvas').textContent]));
}

async function answerBox(page, want, whileOpen) {
  const open = await waitFor(`the box "${want[0]}"`, async () => {
    const shown = await boxes(page);
    return shown.length ? shown : null;
  }, 60000);
  check(JSON.stringify(open) === JSON.stringify([want]),
        `boxes ${JSON.stringify(open)}, not ${JSON.stringify([want])}`);
  if (whileOpen) await whileOpen();
  await page.keyboard.press('Enter');
  await waitFor(`the box "${want[0]}" to close`, async () => (await boxes(page)).length === 0);
}

let factorOne = null;
const ok = await runCases([
  ['the page loads without a console error, with the title and its icon', async () => {
    const page = await open();
    factorOne = page;
    check(consoleErrors.length === 0, `console errors: ${consoleErrors.join(' | ')}`);
    check(await page.title() === 'К И Р П А Л - 1.0', `the title is "${await page.title()}"`);
    const icon = await page.evaluate(() => document.querySelector('link[rel~="icon"]').href);
    check(icon.startsWith('data:image/x-icon;base64,AAABAA'), `the icon is ${icon.slice(0, 40)}`);
    const canvas = await page.evaluate(s => { const c = document.querySelector(s); return [c.width, c.height]; }, GAME_CANVAS);
    check(canvas[0] === 390 && canvas[1] === 470, `the canvas is ${canvas}`);
  }],
  ['at factor 1 the canvas equals the Linux program\'s client area', async () => {
    if (!referencePath || !fs.existsSync(referencePath)) {
      check(!strict, `no picture of the Linux program at ${referencePath}`);
      return 'SKIPPED: no picture of the Linux program';
    }
    const linux = fs.readFileSync(referencePath);
    const shown = await canvasPixels(factorOne);
    check(shown.length === linux.length, `${shown.length / 4} pixels, not ${linux.length / 4}`);
    const differ = [];
    for (let i = 0; i < linux.length; i += 4)
      if (linux.readUInt32BE(i) !== shown.readUInt32BE(i)) differ.push(i / 4);
    if (differ.length) {
      const at = differ[0];
      throw new Error(`${differ.length} pixels differ, the first at ${at % 390},${Math.floor(at / 390)}: ` +
                      `${shown.readUInt32BE(at * 4).toString(16)}, not ${linux.readUInt32BE(at * 4).toString(16)}`);
    }
    return '390x470 pixels equal';
  }],
  ['НОВАЯ ИГРА brings a piece; ArrowLeft moves it one column; the page does not scroll', async () => {
    // A view smaller than the page, so that a key the page took would scroll it.
    const page = await open({ viewport: { width: 460, height: 380 } });
    check(await page.evaluate(() => document.documentElement.scrollHeight > innerHeight), 'the page cannot scroll');
    await click(page, NEW_GAME);
    const piece = await waitFor('a piece', () => board(page));
    await movesLeft(page, 'after the click');
    // Whether the page's own action was taken from each key, seen by a
    // listener that runs after the game's; and the scroll after two frames.
    await page.evaluate(() => {
      window.keysLeftToPage = [];
      window.addEventListener('keydown', e => { if (!e.defaultPrevented) keysLeftToPage.push(e.code); });
    });
    for (const key of ['ArrowDown', 'Space', 'ArrowUp', 'ArrowLeft', 'ArrowRight'])
      await page.keyboard.press(key);
    const leftToPage = await page.evaluate(() => keysLeftToPage);
    check(leftToPage.length === 0, `keys left to the page: ${leftToPage}`);
    const scrolled = await page.evaluate(() => new Promise(resolve => requestAnimationFrame(
      () => requestAnimationFrame(() => resolve(window.scrollY)))));
    check(scrolled === 0, `the page scrolled to ${scrolled}`);
    await page.context().close();
    return `a piece of ${piece.split(' ').length} cells`;
  }],
  ['"?" opens the about box, the game goes on behind it, Enter closes it, and the next key moves the piece', async () => {
    const page = factorOne;
    await click(page, NEW_GAME);
    await waitFor('a piece', () => board(page));
    await click(page, ABOUT);
    await answerBox(page, ABOUT_BOX, async () => {
      const start = await board(page);
      await waitFor('pieces falling behind the about box', async () => (await board(page)) !== start);
      const modal = await page.evaluate(() => document.querySelector('.kirpal-box').getAttribute('aria-modal'));
      check(modal === 'true', 'the box is no modal dialog');
    });
    // The keys are the game's again once the box is gone: a player presses
    // the next key without clicking the game first.
    await movesLeft(page, 'after the about box');
  }],
  ['a lost game shows the loss box', async () => {
    const page = factorOne;
    for (let i = 0; i < 9; ++i) await click(page, LEVEL_UP);
    await answerBox(page, LOSS_BOX);
  }],
  ['at device scale factor 2 the canvas is 780 x 940 device pixels in 2 x 2 squares', async () => {
    const page = await open({ deviceScaleFactor: 2, viewport: { width: 1280, height: 1000 } });
    const size = await page.evaluate(s => {
      const c = document.querySelector(s), r = c.getBoundingClientRect();
      return [c.width, c.height, r.width, r.height, getComputedStyle(c).imageRendering];
    }, GAME_CANVAS);
    check(JSON.stringify(size) === JSON.stringify([780, 940, 390, 470, 'pixelated']), `canvas ${size}`);
    const pixels = await canvasPixels(page);
    let odd = 0;
    for (let y = 0; y < 940; y += 2)
      for (let x = 0; x < 780; x += 2) {
        const p = pixels.readUInt32BE((y * 780 + x) * 4);
        if (pixels.readUInt32BE((y * 780 + x + 1) * 4) !== p || pixels.readUInt32BE(((y + 1) * 780 + x) * 4) !== p ||
            pixels.readUInt32BE(((y + 1) * 780 + x + 1) * 4) !== p) ++odd;
      }
    check(odd === 0, `${odd} designed pixels are no 2 x 2 square`);
    if (referencePath && fs.existsSync(referencePath)) {
      const linux = fs.readFileSync(referencePath);
      let differ = 0;
      for (let i = 0; i < 390 * 470; ++i)
        if (linux.readUInt32BE(i * 4) !== pixels.readUInt32BE(((Math.floor(i / 390) * 2) * 780 + (i % 390) * 2) * 4)) ++differ;
      check(differ === 0, `${differ} squares differ from the Linux program's pixels`);
    }
    // The pointer is mapped back to designed pixels: the button is hit.
    await click(page, NEW_GAME);
    await waitFor('a piece at factor 2', () => board(page));
    await page.context().close();
  }],
  ['no page had a console error', async () => {
    check(consoleErrors.length === 0, `console errors: ${consoleErrors.join(' | ')}`);
  }],
]);
await browser.close();
server.close();
process.exit(ok ? 0 : 1);
