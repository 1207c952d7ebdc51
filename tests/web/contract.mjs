// The backend contract (tests/contract/) on the web backend, in Debian's
// chromium: the suite compiled to WebAssembly runs in its page
// (web_contract_test.html); the keys its cases press and the clicks they
// make come from Playwright's keyboard and mouse, through kirpalDriver,
// which the suite awaits. Prints the suite's output and fails when the
// suite does.
//
//     node tests/web/contract.mjs BUILD_DIR
//
// Left out: ACloseRequestArrivesAsOne. A window of the page has no frame
// and no close button; the tab's closing ends the page and the program with
// it, and no page can ask the player first without the browser's own
// "leave site?" prompt. So the backend sends no close request at all.
import { check, launch, serve } from './harness.mjs';

const [dir] = process.argv.slice(2);
const LEFT_OUT = ['contract/BackendContract.ACloseRequestArrivesAsOne/web'];
const { server, url } = await serve(dir);
const browser = await launch();
let result = 1;
try {
  const page = await browser.newPage();
  const errors = [];
  page.on('console', m => {
    if (m.type() === 'error') errors.push(m.text());
    console.log(m.text());
  });
  page.on('pageerror', e => errors.push(e.message));
  // The player's keys: down, up, or held until the keyboard repeated it
  // twice; and a click of the left button at a point of the page.
  await page.exposeFunction('kirpalDriver', async (action, code, x, y) => {
    if (action === 'click') await page.mouse.click(x, y);
    else if (action === 'down') await page.keyboard.down(code);
    else if (action === 'up') await page.keyboard.up(code);
    else {
      for (let i = 0; i < 3; ++i) await page.keyboard.down(code);  // the 2nd and 3rd repeat
      await page.keyboard.up(code);
    }
  });
  const filter = '--gtest_filter=-' + LEFT_OUT.join(':');
  await page.goto(`${url}web_contract_test.html?${encodeURIComponent(filter)}`);
  const done = await page.waitForFunction(
    () => window.kirpalTestResult !== undefined && { result: window.kirpalTestResult }, null,
    { timeout: 300000, polling: 100 });
  result = (await done.jsonValue()).result;
  check(errors.length === 0, `console errors: ${errors.join(' | ')}`);
  console.log(`left out, as no page's window can be asked to close: ${LEFT_OUT.join(', ')}`);
} catch (error) {
  console.log(`FAIL the contract's page: ${error.message}`);
  result = 1;
} finally {
  await browser.close();
  server.close();
}
process.exit(result === 0 ? 0 : 1);
