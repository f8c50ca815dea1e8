'use strict';
// Plays the demo (speed 4) on the page in headless Chromium and reports how well the holds keep
// to speed x 14.216 ms on the page's clock: the mean hold, the largest lateness, the holds more
// than one refresh (14.27 ms) late, and the largest delay from a retrace's end to the picture's
// hand-over to the canvas.
//   node bench/web_pacing_bench.js SITE [SECONDS]     (SITE: build-web/site, with demo.fli)
const path = require('node:path');
const harness = require(path.join(__dirname, '..', 'tests', 'system', 'web', 'harness'));

async function main() {
  const site = path.resolve(process.argv[2] || 'build-web/site');
  const seconds = Number(process.argv[3] || 20);
  const server = await harness.serve({'/': site});
  const browser = await harness.launchBrowser({width: 1280, height: 1100});
  try {
    const page = browser.context.pages()[0] || await browser.context.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
    await page.waitForTimeout(seconds * 1000);
    const presents = await page.evaluate(() => tavrinPage.presents.slice());
    const figures = harness.pacingFigures(presents, 4);
    const late = presents.slice(1).map((p, i) => ({index: i + 1, holdMs: p.retraceMs - presents[i].retraceMs}))
      .filter(h => h.index >= 4 && h.holdMs - figures.targetMs > harness.refreshMs);
    console.log(`holds=${figures.holds} speed=4 target_ms=${figures.targetMs.toFixed(3)} ` +
      `mean_hold_ms=${figures.meanHoldMs.toFixed(3)} largest_lateness_ms=${figures.largestLatenessMs.toFixed(3)} ` +
      `late_holds=${figures.lateHolds} largest_handover_delay_ms=${figures.largestHandoverMs.toFixed(3)}`);
    for (const hold of late) console.log(`late: picture ${hold.index} held ${hold.holdMs.toFixed(3)} ms`);
    const histogram = {};
    for (let i = 1; i < presents.length; ++i) {
      const refreshes = Math.round((presents[i].retraceMs - presents[i - 1].retraceMs) / harness.refreshMs);
      histogram[refreshes] = (histogram[refreshes] || 0) + 1;
    }
    console.log('holds in refreshes: ' + JSON.stringify(histogram));
    console.log('first presents: ' + JSON.stringify(presents.slice(0, 8)));
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch(error => {
  console.error(error);
  process.exit(1);
});
