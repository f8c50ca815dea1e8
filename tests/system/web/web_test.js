'use strict';
// Tavrin's page in real headless Chromium: screenshots compared at the picture's pixel centres
// with the pictures the FLI writer was given, keys pressed, files named, picked and dropped; the
// page installed as an app, offline, updated to a new build, and opened with files.
//   node web_test.js --site build-web/site --page front_ends/web --make-fixtures build/tests/make_web_fixtures
const {test, before, after} = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {execFileSync} = require('node:child_process');
const harness = require('./harness');

const option = name => process.argv[process.argv.indexOf(name) + 1];
const site = path.resolve(option('--site') || '');
const pageSources = path.resolve(option('--page') || '');
const fixtureTool = option('--make-fixtures');
const animations = ['still', 'loop', 'first', 'second', 'quick_a', 'quick_b', 'checker'];

const viewportSize = {width: 1024, height: 900};
let server, browser, page, base, fixtures;
const frames = {};
const pageErrors = [];
const requested = [];

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'tavrin.wasm')), `no browser build in ${site} (scripts/web --build-only)`);
  fixtures = harness.makeFixtures(fixtureTool);
  for (const name of animations) frames[name] = harness.readFrames(path.join(fixtures, name + '.frames'));
  server = await harness.serve({'/': site, '/fixtures/': fixtures});
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await harness.launchBrowser(viewportSize);
  page = browser.context.pages()[0] || await browser.context.newPage();
  page.on('pageerror', error => pageErrors.push(String(error)));
  browser.context.on('request', request => requested.push(request.url()));
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (fixtures) fs.rmSync(fixtures, {recursive: true, force: true});
  assert.deepEqual(pageErrors, []);
  // Nothing from other sites, by the pages or their service workers.
  assert.deepEqual(requested.filter(url => !/^(http:\/\/127\.0\.0\.1:\d+\/|blob:|data:)/.test(url)), []);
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

// The first (file, frame) pair of the files that the screen shows, whatever it showed before (a
// file's frame 1 shows for one refresh only at the program's start, so it is often missed).
async function firstShown(files, seconds, on = page) {
  const until = Date.now() + seconds * 1000;
  do {
    const shot = await harness.screenshot(on);
    const found = files.map(name => [name, harness.frameShown(shot, frames[name])]).find(([, index]) => index >= 0);
    if (found) return found;
  } while (Date.now() < until);
  return null;
}

// The (file, frame) pairs shown, in order, each once, over the time; -1 frames fail the test.
async function framesSeen(files, seconds, on = page) {
  const seen = [];
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until) {
    const shot = await harness.screenshot(on);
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

// Each key the program takes is recorded by the page as the BIOS gave it: scan code and character.
test('plain and Shift keys reach the program as a PC\'s BIOS gives them; keys with Ctrl or Alt stay with the browser', async () => {
  await open('?file=fixtures/quick_a.fli');
  await harness.waitFor(page, () => tavrinPage.presents.length > 2, null, 10);
  const keys = ['Shift+KeyA', 'KeyA', 'Control+KeyA', 'Shift+Digit1', 'Alt+KeyA', 'Shift+Tab', 'Shift+F1',
                'Shift+BracketLeft', 'Shift+Numpad8', 'Numpad8', 'Shift+Escape'];
  for (const key of keys) await page.keyboard.press(key);
  await waitForRunsEnded(1);  // a key a frame: 0.28 s each
  assert.deepEqual(await runsEnded(), [0]);
  const codes = await page.evaluate(() => tavrinPage.keyCodes.map(code => code.toString(16).padStart(4, '0')));
  assert.deepEqual(codes, ['1e41', '1e61', '0221', '0f00', '5400', '1a7b', '4838', '4800', '011b']);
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
  assert.equal((await firstShown(['quick_a', 'quick_b'], 5))?.[0], 'quick_b');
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

// The page as an installable app.

// Installs the page at base as Chromium installs an app, over the browser's own protocol; its
// manifest's id, and that protocol for the browser.
async function installPage() {
  await open();
  const {manifest} = await (await browser.context.newCDPSession(page)).send('Page.getAppManifest');
  const browserProtocol = await browser.context.browser().newBrowserCDPSession();
  await browserProtocol.send('PWA.install', {manifestId: manifest.id, installUrlOrBundleUrl: base + 'index.html'});
  return {manifestId: manifest.id, browserProtocol};
}

test('Chromium reads the manifest without errors, finds the page installable and opens .fli files with it', async () => {
  await open();
  const protocol = await browser.context.newCDPSession(page);
  const {errors, manifest} = await protocol.send('Page.getAppManifest');
  assert.deepEqual(errors, []);
  assert.equal(manifest.name, 'Tavrin');
  assert.equal(manifest.display, 'kStandalone');
  assert.equal(manifest.startUrl, base + 'index.html');
  assert.deepEqual(manifest.icons.map(icon => [icon.url, icon.sizes]), [[base + 'icon-192.png', '192x192'], [base + 'icon-512.png', '512x512']]);
  // Installable: the icons fetched and decoded at their sizes, the manifest whole.
  assert.deepEqual((await protocol.send('Page.getInstallabilityErrors')).installabilityErrors, []);
  const {manifestId, browserProtocol} = await installPage();
  const {fileHandlers} = await browserProtocol.send('PWA.getOsAppState', {manifestId});
  assert.deepEqual(fileHandlers.map(({action, accepts}) => ({action, accepts})),
    [{action: base + 'index.html', accepts: [{mediaType: 'video/x-flic', fileExtensions: ['.fli']}]}]);
});

test('files the operating system opens with the installed page become its playlist, in order', async () => {
  const {manifestId, browserProtocol} = await installPage();
  const [app] = await Promise.all([
    browser.context.waitForEvent('page'),
    browserProtocol.send('PWA.launchFilesInApp', {manifestId, files: ['quick_b', 'quick_a'].map(name => path.join(fixtures, name + '.fli'))}),
  ]);
  app.on('pageerror', error => pageErrors.push(String(error)));
  try {
    assert.equal((await firstShown(['quick_a', 'quick_b'], 15, app))?.[0], 'quick_b');
    const seen = await framesSeen(['quick_a', 'quick_b'], 2.5, app);
    assert.deepEqual(seen.map(([name]) => name).filter((name, i, all) => name !== all[i - 1]).slice(0, 2), ['quick_b', 'quick_a']);
    // Straight to the files: no run of the demo before them.
    assert.deepEqual(await app.evaluate(() => tavrinPage.statuses.slice()), []);
    assert.equal(await harness.pageText(app, 'output'), '');
  } finally {
    await app.close();
  }
});

// Polls an asynchronous question to the page until its answer is true (waitForFunction takes a
// promise itself for a true answer); the page may load again meanwhile.
async function waitForAnswer(on, question, seconds, argument) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    if (await on.evaluate(question, argument).catch(() => false)) return;
    if (Date.now() > until) throw new Error('no answer in time: ' + question);
    await on.waitForTimeout(50);
  }
}

const waitForActiveWorker = on =>
  waitForAnswer(on, async () => (await navigator.serviceWorker.getRegistration())?.active?.state === 'activated', 20);
const buildOf = on => on.evaluate(() => document.documentElement.dataset.build);
const cacheNames = on => on.evaluate(() => caches.keys());

test('with its service worker active, the page loads and plays the demo with no network', async () => {
  await open();
  await waitForActiveWorker(page);
  const build = await buildOf(page);
  assert.deepEqual(await cacheNames(page), [`tavrin ${base} ${build}`]);
  const kept = await page.evaluate(async name => (await (await caches.open(name)).keys()).map(request => request.url).sort(), `tavrin ${base} ${build}`);
  const built = fs.readdirSync(site).filter(name => name !== 'service-worker.js').map(name => base + name).sort();
  assert.deepEqual(kept, built);

  await browser.context.setOffline(true);
  try {
    await open();
    await harness.waitFor(page, () => tavrinPage.presents.length > 40, null, 20);
    assert.equal(await status(), 'Playing');
    assert.equal(await output(), '');
    assert.equal(await page.evaluate(() => fetch('demo.fli?any').then(() => 'fetched', () => 'offline')), 'fetched');
    assert.equal(await page.evaluate(() => fetch('/fixtures/loop.fli').then(() => 'fetched', () => 'offline')), 'offline');
    const shot = await harness.screenshot(page);
    const {box} = shot;
    let lit = 0;
    for (let y = 0; y < 200; y += 10) {
      const at = (Math.floor(box.y + (y + 0.5) * box.height / 200) * shot.width + Math.floor(box.x + box.width / 2)) * 4;
      lit += shot.rgba[at] + shot.rgba[at + 1] + shot.rgba[at + 2] > 0;
    }
    assert.ok(lit > 10, 'the demo shows a picture');
    // An animation the site does not hold needs the network.
    await open('?file=fixtures/loop.fli');
    await waitForRunsEnded(1);
    assert.equal(await output(), "Couldn't find fixtures/loop.fli\n");
  } finally {
    await browser.context.setOffline(false);
  }
});

// The page of a site on its own origin once it has loaded: the title, the build, the status.
async function settledPage(on, seconds = 20) {
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until) {
    try {
      const state = await on.evaluate(() => ({title: document.title, build: document.documentElement.dataset.build,
        status: document.getElementById('status').textContent}));
      if (state.status !== 'Loading…') return state;
    } catch (error) {
      // loading again
    }
    await on.waitForTimeout(100);
  }
  throw new Error('the page did not load');
}

// A copy of the site finished again from the page's sources with its title changed.
function newBuild(work, from, title) {
  const sources = path.join(work, title + ' sources'), built = path.join(work, title);
  fs.cpSync(pageSources, sources, {recursive: true});
  const index = path.join(sources, 'index.html');
  fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<title>Tavrin</title>', `<title>${title}</title>`));
  fs.cpSync(from, built, {recursive: true});
  execFileSync('cmake', ['-DPAGE=' + sources, '-DSITE=' + built, '-P', path.join(pageSources, 'finish_site.cmake')]);
  return built;
}

test('a new build served in place of the old replaces the cached one whole; a build served half is not taken', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-builds-'));
  const roots = {'/': site};
  const updating = await harness.serve(roots);
  const origin = `http://127.0.0.1:${updating.address().port}/`;
  try {
    await page.goto(origin + 'index.html');
    const first = await settledPage(page);
    await waitForActiveWorker(page);

    roots['/'] = newBuild(work, site, 'Second');
    // The next visit finds the new build; the worker fetches it whole and takes over, and the old
    // build's cache goes. The page shows the new build when it loads again (at once, if its program
    // had not loaded yet).
    await page.reload();
    await waitForAnswer(page, async old => {
      const names = await caches.keys();
      return names.length === 1 && !names[0].endsWith(old);
    }, 20, first.build);
    await page.reload();
    const second = await settledPage(page);
    assert.equal(second.title, 'Second');
    assert.notEqual(second.build, first.build);
    assert.deepEqual(await cacheNames(page), [`tavrin ${origin} ${second.build}`]);
    await harness.waitFor(page, () => tavrinPage.presents.length > 10, null, 10);
    // A page of the old build asking for its script would get nothing rather than the new one.
    const fetched = name => page.evaluate(url => fetch(url).then(response => response.status, () => 'refused'), name);
    assert.equal(await fetched(`tavrin.js?build=${first.build}`), 'refused');
    assert.equal(await fetched(`tavrin.js?build=${second.build}`), 200);

    // A build whose files on the server are not all its own (one changed after the site was
    // finished, as in a copy half done) is not taken: the second build stays, whole.
    const third = newBuild(work, roots['/'], 'Third');
    fs.appendFileSync(path.join(third, 'tavrin.js'), '\n');
    roots['/'] = third;
    const installed = await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update().catch(() => {});
      const worker = registration.installing || registration.waiting;
      if (worker && worker.state !== 'redundant' && worker.state !== 'activated')
        await new Promise(resolve => worker.addEventListener('statechange', () => {
          if (worker.state === 'redundant' || worker.state === 'activated') resolve();
        }));
      return worker ? worker.state : 'no new worker';
    });
    assert.equal(installed, 'redundant');
    await page.reload();
    const still = await settledPage(page);
    assert.deepEqual([still.title, still.build], [second.title, second.build]);
    assert.deepEqual(await cacheNames(page), [`tavrin ${origin} ${second.build}`]);
  } finally {
    updating.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
});
