// The browser's page end to end, in Debian's chromium: it loads without a
// console error; at factor 1 its canvas equals the Linux program's client
// area pixel for pixel; "НОВАЯ ИГРА" brings a piece and ArrowLeft moves it
// one column without scrolling the page; "?" opens the about box over the
// game, which goes on behind it, Enter closes it, and ArrowLeft pressed
// next, with no click, moves the piece; a lost game shows the loss box; at
// a device scale factor of 2 each designed pixel is a k x k square of the
// Linux program's colour, and a click still lands. (The fit to the window,
// installing and play offline are tests/web/site.mjs's.)
//
//     node tests/web/e2e.mjs SITE_DIR [LINUX_CLIENT_RGBA]
//
// LINUX_CLIENT_RGBA is tests/web/linux_reference.py's picture; without it the
// comparison is skipped, or fails where KIRPAL_STRICT=ON.
import fs from 'node:fs';
import { board, canvasPixels, click, GAME_CANVAS, NEW_GAME, openGame } from './game.mjs';
import { check, launch, runCases, serve, waitFor } from './harness.mjs';

const [dir, referencePath] = process.argv.slice(2);
const strict = process.env.KIRPAL_STRICT === 'ON';
const LEVEL_UP = [352 + 11, 172 + 11];
const ABOUT = [315 + 37, 8 + 11];
const ABOUT_BOX = ['О программе . . .', 'Кирпал 1.0.0.0\nZumbra'];
const LOSS_BOX = ['Ну наконец то...', 'Вы проиграли!!!'];

const { server, url } = await serve(dir);
const browser = await launch();
const consoleErrors = [];
const open = (options = {}) => openGame(browser, url, consoleErrors, options);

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
    // A view smaller than the game, which is shrunk to fit it: a key the
    // page took could still scroll it.
    const page = await open({ viewport: { width: 460, height: 380 } });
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
  ['at device scale factor 2 each designed pixel is a k x k square of the Linux program\'s colour', async () => {
    const page = await open({ deviceScaleFactor: 2, viewport: { width: 1280, height: 1000 } });
    // 2560 x 2000 device pixels hold the game 4 times (2000 / 470).
    const k = 4, w = 390 * k, h = 470 * k;
    const size = await page.evaluate(s => {
      const c = document.querySelector(s), r = c.getBoundingClientRect();
      return [c.width, c.height, r.width, r.height, getComputedStyle(c).imageRendering];
    }, GAME_CANVAS);
    check(JSON.stringify(size) === JSON.stringify([w, h, w / 2, h / 2, 'pixelated']), `canvas ${size}`);
    const pixels = await canvasPixels(page);
    let odd = 0;
    for (let y = 0; y < h; y += k)
      for (let x = 0; x < w; x += k) {
        const p = pixels.readUInt32BE((y * w + x) * 4);
        for (let dy = 0; dy < k; ++dy)
          for (let dx = 0; dx < k; ++dx)
            if (pixels.readUInt32BE(((y + dy) * w + x + dx) * 4) !== p) { ++odd; dy = dx = k; }
      }
    check(odd === 0, `${odd} designed pixels are no ${k} x ${k} square`);
    if (referencePath && fs.existsSync(referencePath)) {
      const linux = fs.readFileSync(referencePath);
      let differ = 0;
      for (let i = 0; i < 390 * 470; ++i)
        if (linux.readUInt32BE(i * 4) !== pixels.readUInt32BE(((Math.floor(i / 390) * k) * w + (i % 390) * k) * 4)) ++differ;
      check(differ === 0, `${differ} squares differ from the Linux program's pixels`);
    }
    // The pointer is mapped back to designed pixels: the button is hit.
    await click(page, NEW_GAME);
    await waitFor(`a piece at factor ${k}`, () => board(page));
    await page.context().close();
  }],
  ['no page had a console error', async () => {
    check(consoleErrors.length === 0, `console errors: ${consoleErrors.join(' | ')}`);
  }],
]);
await browser.close();
server.close();
process.exit(ok ? 0 : 1);
