'use strict';
// Tavrin's page in real headless Chromium: screenshots compared at the picture's pixel centres
// with the pictures the FLI writer was given, keys pressed, files named, picked and dropped.
//   node web_test.js --site build-web/site --make-fixtures build/tests/make_web_fixtures
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const harness = require('./harness');

const option = name => process.argv[process.argv.indexOf(name) + 1];
const site = path.resolve(option('--site') || '');
const fixtureTool = option('--make-fixtures');
const animations = ['still', 'loop', 'first', 'second', 'quick_a', 'quick_b', 'checker'];

const viewportSize = {width: 1024, height: 900};
let server, browser, page, base, fixtures;
const frames = {};
const pageErrors = [];

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'tavrin.wasm')), `no browser build in ${site} (scripts/web --build-only)`);
  fixtures = harness.makeFixtures(fixtureTool);
  for (const name of animations) frames[name] = harness.readFrames(path.join(fixtures, name + '.frames'));
  server = await harness.serve({'/': site, '/fixtures/': fixtures});
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await harness.launchBrowser(viewportSize);
  page = browser.context.pages()[0] || await browser.context.newPage();
  page.on('pageerror', error => pageErrors.push(String(error)));
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (fixtures) fs.rmSync(fixtures, {recursive: true, force: true});
  assert.deepEqual(pageErrors, []);
});

async function open(query = '') {
  await page.goto(base + 'index.html' + query);
  await harness.waitFor(page, () => document.getElementById('status').textContent !== 'Loading…', null, 20);
}

const runsEnded = () => page.evaluate(() => tavrinPage.statuses.slice());
const waitForRunsEnded = count => harness.waitFor(page, n => tavrinPage.statuses.length >= n, count, 15);
const output = () => harness.pageText(page, 'output');
const status = () => harness.pageText(page, 'status');

// Files put on the page as a person drops them from a file manager.
async function drop(names) {
  const files = names.map(name => ({name: name + '.fli', base64: fs.readFileSync(path.join(fixtures, name + '.fli')).toString('base64')}));
  await page.evaluate(list => {
    const transfer = new DataTransfer();
    for (const {name, base64} of list)
      transfer.items.add(new File([Uint8Array.from(atob(base64), c => c.charCodeAt(0))], name));
    document.getElementById('stage').dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  }, files);
}

// The (file, frame) pairs shown, in order, each once, over the time; -1 frames fail the test.
async function framesSeen(files, seconds) {
  const seen = [];
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until) {
    const shot = await harness.screenshot(page);
    const found = files.map(name => [name, harness.frameShown(shot, frames[name])]).find(([, index]) => index >= 0);
    assert.ok(found, 'a picture that is none of the frames');
    const last = seen[seen.length - 1];
    if (!last || last[0] !== found[0] || last[1] !== found[1]) seen.push(found);
  }
  return seen;
}

test('with no file named the demo plays, at 4:3, letterboxed, on time', async t => {
  await open();
  await harness.waitFor(page, () => tavrinPage.presents.length > 40, null, 20);
  assert.equal(await status(), 'Playing');
  assert.equal(await output(), '');
  const shot = await harness.screenshot(page);
  const {box} = shot;
  assert.ok(Math.abs(box.width * 3 - box.height * 4) < 4, `canvas ${box.width} x ${box.height}`);
  assert.ok(box.x > 0, 'a wide stage leaves bars at the sides');
  const at = (x, y) => Array.from(shot.rgba.subarray((y * shot.width + x) * 4, (y * shot.width + x) * 4 + 3));
  assert.deepEqual(at(Math.floor(box.x / 2), Math.floor(box.y + box.height / 2)), [0, 0, 0]);
  let lit = 0;
  for (let y = 0; y < 200; y += 10) lit += at(Math.floor(box.x + box.width / 2), Math.floor(box.y + (y + 0.5) * box.height / 200)).some(v => v > 0);
  assert.ok(lit > 10, 'the demo shows a picture');
  const presents = await page.evaluate(() => tavrinPage.presents.slice());
  t.diagnostic('demo pacing: ' + JSON.stringify(harness.pacingFigures(presents, 4)));
});

test('each pixel shows its colour from the writer at its centre; frame 2 is held', async () => {
  await open('?file=fixtures/still.fli');
  assert.equal(await harness.waitForFrame(page, frames.still, i => i === 1, 10), 1);
  assert.equal(harness.mismatches(await harness.screenshot(page), frames.still[1]), 0);
});

// Sizes that are not whole multiples of 320 x 200; the second reached by resizing while the
// picture is held, so the page draws it again at the new size.
test('sharp area scaling: every canvas pixel is the area-weighted mix of the pixels it covers', async t => {
  await open('?file=fixtures/checker.fli');
  assert.equal(await harness.waitForFrame(page, frames.checker, i => i === 0, 10), 0);
  for (const viewport of [null, {width: 700, height: 640}]) {
    if (viewport) {
      await page.setViewportSize(viewport);
      await page.waitForTimeout(300);
    }
    const shot = await harness.screenshot(page);
    t.diagnostic(`canvas ${shot.box.width} x ${shot.box.height}`);
    assert.notEqual((shot.box.width * shot.box.ratio) % 320, 0);
    const error = harness.largestAreaError(shot, frames.checker[0]);
    assert.ok(error <= 3, `a canvas pixel ${error} off its area-weighted colour`);
  }
  await page.setViewportSize(viewportSize);
});

test('one file loops without a seam', async () => {
  await open('?file=fixtures/loop.fli');
  await harness.waitForFrame(page, frames.loop, i => i >= 0, 10);
  const seen = (await framesSeen(['loop'], 6)).map(([, index]) => index);
  assert.ok(seen.length > 8, `only ${seen.length} frames seen`);
  for (let i = 1; i < seen.length; ++i) assert.equal(seen[i], (seen[i - 1] + 1) % 4, `frame ${seen[i - 1]} then ${seen[i]}`);
});

test('space goes on to the next file; Esc ends and the exit status is shown', async () => {
  await open('?file=fixtures/first.fli&file=fixtures/second.fli');
  assert.equal(await harness.waitForFrame(page, frames.first, i => i === 1, 10), 1);
  await page.keyboard.press('Space');
  const until = Date.now() + 4000;  // the next record is read within a second; frame 1 a second later
  let next = -1;
  while (next !== 1 && Date.now() < until) {
    const shot = await harness.screenshot(page);
    assert.notEqual(harness.frameShown(shot, frames.first), 2, 'the first file went on after space');
    next = harness.frameShown(shot, frames.second);
  }
  assert.equal(next, 1);
  await page.keyboard.press('Escape');
  await waitForRunsEnded(1);
  assert.deepEqual(await runsEnded(), [0]);
  assert.equal(await status(), 'Ended with exit status 0');
  assert.equal(await output(), '');
});

test('a missing file and a file that is not FLI give their messages on the page', async () => {
  await open('?file=fixtures/missing.fli&file=fixtures/letter.fli');
  await waitForRunsEnded(1);
  assert.equal(await output(), "Couldn't find fixtures/missing.fli\nfixtures/letter.fli doesn't seem to be a FLI file, sorry\n");
  assert.deepEqual(await runsEnded(), [0]);
  assert.equal(await status(), 'Ended with exit status 0');
});

test('a message shows on the page as it is printed, while the next file plays', async () => {
  await open('?file=fixtures/missing.fli&file=fixtures/loop.fli');
  await harness.waitForFrame(page, frames.loop, i => i >= 0, 10);
  assert.equal(await output(), "Couldn't find fixtures/missing.fli\n");
  assert.equal(await status(), 'Playing');
});

test('a damaged file ends the program with 255; files picked afterwards play in order', async () => {
  await open('?file=fixtures/truncated.fli');
  await waitForRunsEnded(1);
  assert.deepEqual(await runsEnded(), [255]);
  assert.equal(await output(), "Couldn't read all of fixtures/truncated.fli\n\n");
  assert.equal(await status(), 'Ended with exit status 255');

  await page.setInputFiles('#file-picker', ['quick_a', 'quick_b'].map(name => path.join(fixtures, name + '.fli')));
  await harness.waitFor(page, () => document.getElementById('status').textContent === 'Playing', null, 10);
  assert.equal(await output(), '');
  await harness.waitForFrame(page, frames.quick_a, i => i >= 0, 5);
  const order = (await framesSeen(['quick_a', 'quick_b'], 4)).map(([name]) => name).filter((name, i, all) => name !== all[i - 1]);
  assert.ok(order.length >= 3, `files seen: ${order}`);
  order.forEach((name, i) => assert.equal(name, i % 2 ? 'quick_b' : 'quick_a', `files seen: ${order}`));
});

test('files dropped while a file plays end that run and become the playlist, in order', async () => {
  await open('?file=fixtures/loop.fli');
  await harness.waitForFrame(page, frames.loop, i => i >= 0, 10);
  await drop(['quick_b', 'quick_a']);
  await waitForRunsEnded(1);
  assert.deepEqual(await runsEnded(), [0]);
  await harness.waitForFrame(page, frames.quick_b, i => i >= 0, 5);
  const seen = await framesSeen(['quick_a', 'quick_b'], 2.5);
  assert.deepEqual(seen.map(([name]) => name).filter((name, i, all) => name !== all[i - 1]).slice(0, 2), ['quick_b', 'quick_a']);
  assert.equal(await status(), 'Playing');
});

test('the full-screen button, F11 and Alt+Enter toggle full screen, the picture exact in it', async () => {
  await open('?file=fixtures/still.fli');
  assert.equal(await harness.waitForFrame(page, frames.still, i => i === 1, 10), 1);
  const fullScreen = () => page.evaluate(() => document.fullscreenElement?.id ?? null);
  await page.click('#full-screen');
  await harness.waitFor(page, () => document.fullscreenElement !== null, null, 5);
  assert.equal(await fullScreen(), 'stage');
  assert.equal(await harness.waitForFrame(page, frames.still, i => i === 1, 5), 1);
  await page.keyboard.press('F11');
  await harness.waitFor(page, () => document.fullscreenElement === null, null, 5);
  await page.keyboard.press('Alt+Enter');
  await harness.waitFor(page, () => document.fullscreenElement !== null, null, 5);
  await page.keyboard.press('F11');
  await harness.waitFor(page, () => document.fullscreenElement === null, null, 5);
  assert.equal(await status(), 'Playing');
});
