// The backend contract (tests/contract/) on the web backend, in Debian's
// chromium: the suite compiled to WebAssembly runs in its page
// (web_contract_test.html); the keys its cases press and the clicks they
// make come from Playwright's keyboard and mouse, through kirpalDriver,
// which the suite awaits. Prints the suite's output and fails when the
// suite does.
//
//     node tests/web/contract.mjs BUILD_DIR
//
// A case the web backend cannot run (it declares no close requests) skips
// with the backend's reason, as on every backend.
import { check, launch, serve } from './harness.mjs';

const [dir] = process.argv.slice(2);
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
  await page.goto(`${url}web_contract_test.html`);
  const done = await page.waitForFunction(
    () => window.kirpalTestResult !== undefined && { result: window.kirpalTestResult }, null,
    { timeout: 300000, polling: 100 });
  result = (await done.jsonValue()).result;
  check(errors.length === 0, `console errors: ${errors.join(' | ')}`);
} catch (error) {
  console.log(`FAIL the contract's page: ${error.message}`);
  result = 1;
} finally {
  await browser.close();
  server.close();
}
process.exit(result === 0 ? 0 : 1);
