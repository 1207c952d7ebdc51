// Play without a keyboard, in Debian's chromium. A finger on a phone's and a
// tablet's screen, its touches the browser's own (CDP's
// Input.dispatchTouchEvent, as a touch screen delivers them): a drag moves
// the piece a column a cell, a tap turns it, a flick drops it, buttons take
// taps, nothing scrolls, and the hint tells the gestures. And a gamepad of
// the standard mapping, which the test scripts in place of the browser's
// (navigator.getGamepads): the d-pad, the stick past its dead zone and the
// face buttons play with a held key's repeat, obey the game's rules for keys
// (no game, paused, a box open), answer boxes, and pads that come late or go
// while held are followed. The gestures' and the pads' own rules are the
// shared model's, tested on the Linux build; these check the page's side.
//
//     node tests/web/play.mjs SITE_DIR
import { board, click, drawn, GAME_CANVAS, NEW_GAME, openGame, watchErrors } from './game.mjs';
import { check, launch, runCases, serve, waitFor } from './harness.mjs';

const [dir] = process.argv.slice(2);
const ABOUT = [315 + 37, 8 + 11];
const PAUSE = [315 + 37, 232 + 11];
const LEVEL_UP = [352 + 11, 172 + 11];
const CELL = 15;                 // a board cell, in designed pixels
const BOARD_POINT = [150, 300];  // on the board, far from every button
const LEFT = 14, RIGHT = 15, UP = 12, DOWN = 13, SOUTH = 0, EAST = 1;  // the standard mapping's
const PRESS = 16000 / 32767, RELEASE = 12000 / 32767;  // the stick's points, as the page reads it

const { server, url } = await serve(dir);
const browser = await launch();
const errors = [];

// --- The board -----------------------------------------------------------

const name = ([r, c]) => `${r},${c}`;
const sorted = cells => cells.map(name).sort().join(' ');

// The falling piece: the board's cells that are no landed piece's (`rest`),
// where it is and its shape wherever it is.
async function piece(page, rest) {
  const cells = (await board(page)).split(' ').filter(Boolean).map(cell => cell.split(',').map(Number))
    .filter(cell => !rest.has(name(cell)));
  const top = Math.min(...cells.map(([r]) => r)), left = Math.min(...cells.map(([, c]) => c));
  return { cells, top, left, count: cells.length, shape: sorted(cells.map(([r, c]) => [r - top, c - left])) };
}

// A piece wholly on the board. Turnable: its 4 x 4 grid too, which lies at
// most three rows above its top cell, and a square's turn shows nothing.
function wholePiece(page, rest, turnable = false) {
  return waitFor(turnable ? 'a piece to turn' : 'a whole piece', async () => {
    const p = await piece(page, rest);
    return p.count === 4 && (!turnable || p.top >= 3) ? p : null;
  }, 20000);
}
const isSquare = p => p.shape === '0,0 0,1 1,0 1,1';

function restingPlace(p, rest) {
  const free = d => p.cells.every(([r, c]) => r + d < 30 && !rest.has(name([r + d, c])));
  let d = 0;
  while (free(d + 1)) ++d;
  return sorted(p.cells.map(([r, c]) => [r + d, c]));
}

async function movedBy(page, rest, before, columns, what) {
  await waitFor(what, async () => {
    const p = await piece(page, rest);
    return p.shape === before.shape && p.left === before.left + columns;
  });
}

// Until the game's next tick: what was sent before it has been played.
async function fell(page, rest, before, what) {
  return waitFor(what, async () => {
    const p = await piece(page, rest);
    return p.count === 4 && p.top > before.top ? p : null;
  });
}

async function turned(page, rest, before, what) {
  await waitFor(what, async () => {
    const p = await piece(page, rest);
    return p.count === 4 && p.shape !== before.shape;
  });
}

// Dropped to where it rests, which then counts as landed.
async function dropped(page, rest, before, what) {
  const place = restingPlace(before, rest);
  await waitFor(what, async () => sorted((await piece(page, rest)).cells) === place);
  for (const cell of place.split(' ')) rest.add(cell);
}

// --- Boxes ---------------------------------------------------------------

function boxes(page) {
  return page.evaluate(() => [...document.querySelectorAll('.kirpal-box')]
    .filter(box => box.style.display !== 'none').map(box => box.getAttribute('aria-label')));
}
const boxShown = (page, caption) =>
  waitFor(`the box "${caption}"`, async () => (await boxes(page)).includes(caption), 60000);
const noBox = (page, what) => waitFor(what, async () => (await boxes(page)).length === 0);

// --- A finger ------------------------------------------------------------

// A designed point of the game's canvas, or of the box's, on the page: the
// game may be shown at any size.
async function onPage(page, [x, y], inBox = false) {
  return page.evaluate(({ selector, x, y, inBox }) => {
    const game = document.querySelector(selector);
    const k = game.width / 390;
    const canvas = inBox ? document.querySelector('.kirpal-box canvas') : game;
    const r = canvas.getBoundingClientRect();
    const w = canvas.width / k, h = canvas.height / k;
    // 'middle' across; negative heights count from the bottom.
    const dx = x === 'middle' ? Math.floor(w / 2) : x, dy = y < 0 ? h + y : y;
    return [r.left + (dx + 0.5) * r.width / w, r.top + (dy + 0.5) * r.height / h];
  }, { selector: GAME_CANVAS, x, y, inBox });
}

// The browser's touch events of one finger along designed points: down at
// the first, moved through the others, up at the last.
async function touch(page, points, inBox = false) {
  const cdp = page.cdp || (page.cdp = await page.context().newCDPSession(page));
  const at = [];
  for (const point of points) at.push(await onPage(page, point, inBox));
  const send = (type, [x, y] = []) => cdp.send('Input.dispatchTouchEvent',
    { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }] });
  await send('touchStart', at[0]);
  for (const point of at.slice(1)) await send('touchMove', point);
  await send('touchEnd');
}
const tap = (page, point, inBox) => touch(page, [point], inBox);
const path = ([x, y], [dx, dy], steps) =>
  Array.from({ length: steps + 1 }, (_, i) => [x + Math.round(dx * i / steps), y + Math.round(dy * i / steps)]);

// Whether the page moved or zoomed under the finger.
async function notScrolled(page, what) {
  const seen = await page.evaluate(() => [scrollX, scrollY, document.scrollingElement.scrollTop,
                                          visualViewport.pageTop, visualViewport.scale]);
  check(JSON.stringify(seen) === '[0,0,0,0,1]', `${what}: the page scrolled or zoomed: ${seen}`);
}

async function hint(page) {
  return page.evaluate(selector => {
    const hint = document.getElementById('keys');
    const shown = [...hint.children].filter(part => getComputedStyle(part).display !== 'none');
    const r = hint.getBoundingClientRect(), g = document.querySelector(selector).getBoundingClientRect();
    return { text: shown.map(part => part.textContent.replace(/\s+/g, ' ').trim()).join(' '),
             visible: getComputedStyle(hint).visibility === 'visible' && getComputedStyle(hint).display !== 'none',
             inside: r.left >= 0 && r.right <= innerWidth && r.bottom <= innerHeight && r.top >= g.bottom };
  }, GAME_CANVAS);
}

const TOUCH_SCREENS = [
  ['a phone of 390 x 844 at 3', { width: 390, height: 844 }, 3],
  ['a phone of 390 x 844 at 2', { width: 390, height: 844 }, 2],
  ['a tablet of 800 x 1280 at 2', { width: 800, height: 1280 }, 2],
];

function touchCases([screen, viewport, ratio]) {
  let page = null;
  return [
    [`on ${screen}: a tap starts a game, a drag of three cells moves the piece three columns, a tap turns it, a flick drops it; nothing scrolls`, async () => {
      page = await openGame(browser, url, errors, { viewport, deviceScaleFactor: ratio, hasTouch: true, isMobile: true });
      const rest = new Set();
      await tap(page, NEW_GAME);
      let p = await wholePiece(page, rest);
      await touch(page, path(BOARD_POINT, [-3 * CELL, 0], 9));
      await movedBy(page, rest, p, -3, 'the piece three columns to the left');
      const after = await fell(page, rest, await piece(page, rest), 'the piece falling after the drag');
      check(after.left === p.left - 3, `after the drag the piece is at column ${after.left}, not ${p.left - 3}`);
      await notScrolled(page, 'the drag');
      // A square's turn shows nothing: it drops, and the next piece turns.
      for (;;) {
        p = await wholePiece(page, rest, true);
        if (!isSquare(p)) break;
        await touch(page, path(BOARD_POINT, [0, 100], 5));
        await dropped(page, rest, p, 'the square dropped');
      }
      await tap(page, BOARD_POINT);
      await turned(page, rest, p, 'the piece turned by the tap');
      await notScrolled(page, 'the tap');
      p = await wholePiece(page, rest);
      await touch(page, path(BOARD_POINT, [0, 100], 5));
      await dropped(page, rest, p, 'the piece dropped by the flick');
      await notScrolled(page, 'the flick');
      const h = await hint(page);
      check(h.visible && h.inside, `the hint: ${JSON.stringify(h)}`);
      check(h.text.startsWith('Проведите пальцем') && !h.text.includes('Enter'), `the hint reads "${h.text}"`);
    }],
    [`on ${screen}: a tap on "?" opens the about box, a tap on its OK answers it`, async () => {
      check(page, 'no page');
      await tap(page, ABOUT);
      await boxShown(page, 'О программе . . .');
      // OK, 23 pixels high, lies 12 above the box's bottom, in the middle.
      await tap(page, ['middle', -12 - 12], true);
      await noBox(page, 'the box answered by the tap');
      await notScrolled(page, 'the box');
      await page.context().close();
    }],
  ];
}

// --- A gamepad -----------------------------------------------------------

// In the page before its own scripts: navigator.getGamepads answers with
// the pads this scripts, each of the standard mapping unless told, the
// `connected` ones there from the start. Each of the page's reads is
// counted, so that the test knows the page has seen a change, and, since
// the page hands out what a read finds before it reads again, that what was
// seen has been played (settled).
function scriptPads(connected) {
  const pads = [];
  let waiting = [];
  const copy = pad => pad && { ...pad, buttons: pad.buttons.map(b => ({ ...b })), axes: [...pad.axes] };
  Object.defineProperty(Navigator.prototype, 'getGamepads', {
    configurable: true,
    value() {
      ++window.scriptedPads.reads;
      const woken = waiting;
      waiting = [];
      woken.forEach(resolve => resolve());
      return [0, 1, 2, 3].map(i => copy(pads[i]) || null);
    },
  });
  const fire = (type, pad) => {
    const event = new Event(type);
    event.gamepad = pad;
    window.dispatchEvent(event);
  };
  window.scriptedPads = {
    reads: 0,
    connect(index, mapping = 'standard') {
      pads[index] = { index, id: `scripted pad ${index}`, connected: true, mapping, timestamp: 0,
                      buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
                      axes: [0, 0, 0, 0] };
      fire('gamepadconnected', copy(pads[index]));
    },
    disconnect(index) {
      const pad = pads[index];
      pads[index] = undefined;
      fire('gamepaddisconnected', { ...pad, connected: false });
    },
    // The next reads of the page's; fails when the page stops reading.
    afterReads(count) {
      return new Promise((resolve, reject) => {
        const timeout = setTimeout(() => reject(new Error('the page stopped reading the pads')), 5000);
        const until = this.reads + count;
        const wait = () => (this.reads >= until ? (clearTimeout(timeout), resolve(this.reads)) : waiting.push(wait));
        wait();
      });
    },
    // Each step, [pad, 'button', n, pressed] or [pad, 'axis', n, value],
    // seen by a read before the next.
    async play(steps) {
      for (const [index, kind, n, value] of steps) {
        const pad = pads[index];
        if (!pad) throw new Error(`no pad ${index} is connected`);
        if (kind === 'button') pad.buttons[n] = { pressed: value, touched: value, value: value ? 1 : 0 };
        else pad.axes[n] = value;
        await this.afterReads(1);
      }
    },
  };
  for (const index of connected) window.scriptedPads.connect(index);
}

async function padPage(connected) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  await context.addInitScript(scriptPads, connected);
  const page = await context.newPage();
  watchErrors(page, errors);
  await page.goto(url);
  await waitFor('the first frame', () => drawn(page));
  return page;
}

const play = (page, steps) => page.evaluate(steps => scriptedPads.play(steps), steps);
const press = (button, pad = 0) => [[pad, 'button', button, true], [pad, 'button', button, false]];
const hold = (button, down, pad = 0) => [[pad, 'button', button, down]];
const stick = (values, axis = 0, pad = 0) => values.map(v => [pad, 'axis', axis, v]);
// Reads after what was seen: a few for it to be played (the page hands out
// the keys of a read, one each time round, before it reads again), or
// enough to span the repeat's delay of 400 ms (the reads are 16 ms apart).
const settled = page => page.evaluate(() => scriptedPads.afterReads(5));
const repeatDelayPassed = page => page.evaluate(() => scriptedPads.afterReads(30));
const reads = page => page.evaluate(() => scriptedPads.reads);

// The piece once what the page has seen is played.
async function settledPiece(page, rest) {
  await settled(page);
  return piece(page, rest);
}

async function expectPiece(page, rest, want, what) {
  const p = await settledPiece(page, rest);
  check(p.shape === want.shape && p.left === want.left,
        `${what}: the piece is ${p.shape} at column ${p.left}, not ${want.shape} at ${want.left}`);
  return p;
}

const reaches = (page, rest, what, test) =>
  waitFor(what, async () => test((await piece(page, rest)).left), 3000);

// A game of its own for each case, so that no case leaves the next one a
// board stacked high: its first piece, whole.
async function newGame(page, rest) {
  await click(page, NEW_GAME);
  await settled(page);
  rest.clear();
  return wholePiece(page, rest);
}

// A turnable piece on the board, squares dropped by the east button.
async function padTurnable(page, rest) {
  for (;;) {
    const p = await wholePiece(page, rest, true);
    if (!isSquare(p)) return p;
    await play(page, press(EAST));
    await dropped(page, rest, p, 'the square dropped');
  }
}

const pads = { page: null, rest: new Set() };
const later = { page: null, rest: new Set() };

const padCases = [
  ['before a game the pad, connected before the page started, moves nothing', async () => {
    pads.page = await padPage([0]);
    const page = pads.page;
    await play(page, [...press(LEFT), ...press(EAST), ...press(SOUTH), ...stick([-1, 0])]);
    await settled(page);
    check(await board(page) === '', `the board: ${await board(page)}`);
  }],
  ['the d-pad moves a column a press, up and south turn, east and down drop', async () => {
    const { page, rest } = pads;
    let p = await newGame(page, rest);
    await play(page, press(RIGHT));
    await movedBy(page, rest, p, 1, 'right');
    await play(page, [...press(RIGHT), ...press(LEFT)]);
    p = await expectPiece(page, rest, { ...p, left: p.left + 1 }, 'right, right, left');
    // The controls that are no arrows: the other face buttons, start, a shoulder.
    await play(page, [2, 3, 9, 4].flatMap(b => press(b)));
    p = await expectPiece(page, rest, p, 'the other buttons');
    for (const button of [UP, SOUTH]) {
      p = await padTurnable(page, rest);
      await play(page, press(button));
      await turned(page, rest, p, `turned by button ${button}`);
    }
    for (const button of [EAST, DOWN]) {
      p = await wholePiece(page, rest);
      await play(page, press(button));
      await dropped(page, rest, p, `dropped by button ${button}`);
    }
  }],
  ['held, the d-pad repeats: the piece slides until let go, and to the wall', async () => {
    const { page, rest } = pads;
    let p = await newGame(page, rest);
    await play(page, hold(RIGHT, true));
    p = await expectPiece(page, rest, { ...p, left: p.left + 1 }, 'no repeat before the delay');
    await reaches(page, rest, 'the repeat', left => left >= p.left + 2);
    await play(page, hold(RIGHT, false));
    p = await settledPiece(page, rest);
    await repeatDelayPassed(page);
    await expectPiece(page, rest, p, 'no repeat after the release');
    await play(page, hold(LEFT, true));
    await reaches(page, rest, 'the piece at the left wall', left => left === 0);
    await play(page, hold(LEFT, false));
  }],
  ['the stick acts past its dead zone, holds above its release point, lets go below it', async () => {
    const { page, rest } = pads;
    let p = await newGame(page, rest);
    const start = p.left;
    // Each quick, so that no repeat falls due: the columns moved after each.
    for (const [values, columns, what] of [
      [[0.48, 0], 0, 'inside the dead zone'],
      [[0.49, 0], 1, 'past it'],
      [[0.49, 1, RELEASE + 0.01, 0.49, 0], 2, 'wavering above the release point, one press'],
      [[-1, 1], 2, 'across to the other side in one read'],
      [[0], 2, 'back to the middle'],
    ]) {
      await play(page, stick(values));
      p = await expectPiece(page, rest, { ...p, left: start + columns }, what);
    }
    // Held above the release point it repeats to the wall; let go below it,
    // it stops.
    await play(page, stick([-(PRESS + 0.001), -(RELEASE + 0.01)]));
    await reaches(page, rest, 'the piece at the left wall', left => left === 0);
    await play(page, stick([PRESS + 0.001, RELEASE + 0.01]));
    await reaches(page, rest, 'the piece sliding right', left => left >= 4);
    await play(page, stick([RELEASE - 0.01]));
    p = await settledPiece(page, rest);
    await repeatDelayPassed(page);
    p = await expectPiece(page, rest, p, 'no repeat after the release');
    // The right stick is no arrow; up on the left one turns, down drops.
    await play(page, [...stick([0]), ...stick([1, 0], 2), ...stick([1, 0], 3)]);
    p = await expectPiece(page, rest, p, 'the right stick');
    p = await padTurnable(page, rest);
    await play(page, stick([-1, 0], 1));
    await turned(page, rest, p, 'turned by the stick up');
    p = await wholePiece(page, rest);
    await play(page, stick([1, 0], 1));
    await dropped(page, rest, p, 'dropped by the stick down');
  }],
  ['paused, or under the about box, the pad moves nothing', async () => {
    const { page, rest } = pads;
    let p = await newGame(page, rest);
    await click(page, PAUSE);
    await settled(page);
    await play(page, [...press(LEFT), ...press(EAST), ...press(SOUTH)]);
    await settled(page);
    await click(page, PAUSE);
    p = await expectPiece(page, rest, p, 'paused');
    check(sorted(p.cells) !== restingPlace(p, rest), 'the piece dropped while paused');
    await fell(page, rest, p, 'the game going on');
    await click(page, ABOUT);
    await boxShown(page, 'О программе . . .');
    await play(page, [...press(LEFT), ...press(RIGHT), ...press(RIGHT)]);
    await settled(page);
    await page.keyboard.press('Enter');
    await noBox(page, 'the box answered by Enter');
    await expectPiece(page, rest, p, 'under the box');
  }],
  ['the south and the east button answer the about box and the loss box', async () => {
    const { page } = pads;
    for (const button of [SOUTH, EAST]) {
      await click(page, ABOUT);
      await boxShown(page, 'О программе . . .');
      await play(page, press(button));
      await noBox(page, `the about box answered by button ${button}`);
    }
    for (let i = 0; i < 9; ++i) await click(page, LEVEL_UP);
    await boxShown(page, 'Ну наконец то...');
    await play(page, press(EAST));
    await noBox(page, 'the loss box answered by the east button');
    await page.context().close();
  }],
  ['with no pad the page reads none; one connected later plays, and one of another mapping does not', async () => {
    later.page = await padPage([]);
    const { page, rest } = later;
    await click(page, NEW_GAME);
    let p = await wholePiece(page, rest);
    const before = await reads(page);
    await waitFor('the piece falling', async () => (await piece(page, rest)).top > p.top + 1);
    check(await reads(page) === before, `with no pad the page read them ${await reads(page) - before} times`);
    await page.evaluate(() => scriptedPads.connect(2, ''));
    await page.evaluate(() => scriptedPads.connect(1));
    p = await settledPiece(page, rest);
    await play(page, [...press(RIGHT, 1), ...press(LEFT, 2)]);
    await expectPiece(page, rest, { ...p, left: p.left + 1 }, 'right on the pad come later, left on the other mapping');
  }],
  ['a pad disconnected while held stops repeating, the others play on; with the last gone the page stops reading', async () => {
    const { page, rest } = later;
    await page.evaluate(() => scriptedPads.connect(0));
    let p = await newGame(page, rest);
    await play(page, hold(LEFT, true, 0));
    p = await expectPiece(page, rest, { ...p, left: p.left - 1 }, 'held on pad 0');
    await page.evaluate(() => scriptedPads.disconnect(0));
    p = await settledPiece(page, rest);
    await repeatDelayPassed(page);
    p = await expectPiece(page, rest, p, 'no repeat from the pad gone');
    await play(page, press(RIGHT, 1));
    p = await expectPiece(page, rest, { ...p, left: p.left + 1 }, 'right on pad 1');
    await page.evaluate(() => { scriptedPads.disconnect(1); scriptedPads.disconnect(2); });
    const before = await reads(page);
    await waitFor('the piece falling', async () => (await piece(page, rest)).top > p.top + 1);
    check(await reads(page) - before <= 1, `with the pads gone the page read them ${await reads(page) - before} times`);
    await page.context().close();
  }],
];

const ok = await runCases([
  ...TOUCH_SCREENS.flatMap(touchCases),
  ['where the pointer is a mouse the hint tells the keys', async () => {
    const page = await openGame(browser, url, errors, { viewport: { width: 390, height: 844 } });
    const h = await hint(page);
    check(h.visible && h.text.includes('Enter') && !h.text.includes('пальцем'), `the hint reads "${h.text}"`);
    await page.context().close();
  }],
  ...padCases,
  ['no page had a console error', async () => {
    check(errors.length === 0, `console errors: ${errors.join(' | ')}`);
  }],
]);
await browser.close();
server.close();
process.exit(ok ? 0 : 1);
