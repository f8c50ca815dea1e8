'use strict';
// Tavrin's page in Debian's headless Chromium (/usr/bin/chromium), driven over the DevTools
// protocol by playwright-core: the site served from this process on 127.0.0.1, screenshots
// read back at the picture's pixel centres, and the page's record of every picture it drew.
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const {execFileSync} = require('node:child_process');
const {chromium} = require('playwright-core');
const {PNG} = require('pngjs');

const chromiumPath = '/usr/bin/chromium';
// As root, without a display or a network: no sandbox, no GPU, no calls home.
const chromiumFlags = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

const pictureWidth = 320, pictureHeight = 200, pictureBytes = 64000, dacBytes = 768;
// One refresh of the VGA's mode 13h, and one timer tick of the player's fast timer.
const refreshMs = 1000 / 70.086;
const tickMs = 16962 / 1193182 * 1000;

const contentTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.webmanifest': 'application/manifest+json', '.png': 'image/png',
};

// The file a URL path names under folders served at URL prefixes; null for none or outside them.
function fileOf(roots, pathname) {
  const prefix = Object.keys(roots).filter(p => pathname.startsWith(p)).sort((a, b) => b.length - a.length)[0];
  if (prefix === undefined) return null;
  const root = path.resolve(roots[prefix]);
  let file = path.resolve(root, pathname.slice(prefix.length) || '.');
  if (file !== root && !file.startsWith(root + path.sep)) return null;
  if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
  return fs.existsSync(file) && fs.statSync(file).isFile() ? file : null;
}

// Serves folders under URL prefixes, e.g. {'/': site, '/fixtures/': fixtures}, on 127.0.0.1.
function serve(roots) {
  const server = http.createServer((request, response) => {
    let file = null;
    try {
      file = fileOf(roots, decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname));
    } catch (error) {
      file = null;
    }
    if (!file) {
      response.writeHead(404, {'Content-Type': 'text/plain'});
      response.end('not found');
      return;
    }
    response.writeHead(200, {'Content-Type': contentTypes[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// With softwareGpu, the GPU's paths run on SwiftShader, Chromium's own software GPU, as they do
// in a browser with a GPU: without it, video frames are drawn by libyuv's fixed-point
// conversion, whose factor from Cb to blue is 2.0 for BT.709 where 2.112 is due.
const softwareGpuFlags = [...chromiumFlags.filter(flag => flag !== '--disable-gpu'), '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader'];

async function launchBrowser(viewport, {softwareGpu = false} = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath, headless: true, args: softwareGpu ? softwareGpuFlags : chromiumFlags, viewport,
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

// The test files and the pictures each was written from (make_web_fixtures).
function makeFixtures(tool) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrin-web-fixtures-'));
  execFileSync(tool, [folder]);
  return folder;
}

function readFrames(file) {
  const bytes = fs.readFileSync(file);
  const frames = [];
  for (let at = 0; at + pictureBytes + dacBytes <= bytes.length; at += pictureBytes + dacBytes)
    frames.push({pixels: bytes.subarray(at, at + pictureBytes), palette: bytes.subarray(at + pictureBytes, at + pictureBytes + dacBytes)});
  return frames;
}

const widened = value => (value << 2) | (value >> 4);

// The page as shown: the screenshot's pixels and where the canvas lies in it.
async function screenshot(page) {
  const box = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return {x: r.left, y: r.top, width: r.width, height: r.height, ratio: devicePixelRatio};
  });
  const png = PNG.sync.read(await page.screenshot({animations: 'allow', caret: 'initial'}));
  return {box, width: png.width, height: png.height, rgba: png.data};
}

// As screenshot, taken over the DevTools protocol with the PNG encoded for speed: a picture of
// television static takes some 350 ms the other way, 100 ms this one.
const protocolSessions = new WeakMap();
async function quickScreenshot(page) {
  if (!protocolSessions.has(page)) protocolSessions.set(page, await page.context().newCDPSession(page));
  const box = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return {x: r.left, y: r.top, width: r.width, height: r.height, ratio: devicePixelRatio};
  });
  const {data} = await protocolSessions.get(page).send('Page.captureScreenshot', {format: 'png', optimizeForSpeed: true});
  const png = PNG.sync.read(Buffer.from(data, 'base64'));
  return {box, width: png.width, height: png.height, rgba: png.data};
}

// Pixels of the frame that the screenshot does not show in the writer's colours, sampled at the
// centre of each of the 64,000 pixels of the canvas.
function mismatches(shot, frame) {
  const {box} = shot;
  const scale = box.ratio;
  let wrong = 0;
  for (let y = 0; y < pictureHeight; ++y) {
    const sy = Math.floor((box.y + (y + 0.5) * box.height / pictureHeight) * scale);
    for (let x = 0; x < pictureWidth; ++x) {
      const sx = Math.floor((box.x + (x + 0.5) * box.width / pictureWidth) * scale);
      const seen = (sy * shot.width + sx) * 4;
      const entry = frame.pixels[y * pictureWidth + x] * 3;
      for (let c = 0; c < 3; ++c) if (shot.rgba[seen + c] !== widened(frame.palette[entry + c])) ++wrong;
    }
  }
  return wrong;
}

// The largest difference of any channel of any canvas pixel from the area-weighted mix of the
// frame's pixels that it covers, each source pixel covering width/320 by height/200 of them.
function largestAreaError(shot, frame) {
  const {box} = shot;
  const left = Math.round(box.x * box.ratio), top = Math.round(box.y * box.ratio);
  const width = Math.round(box.width * box.ratio), height = Math.round(box.height * box.ratio);
  const coverage = (k, outputs, sources) => {
    const start = k * sources / outputs, end = (k + 1) * sources / outputs;
    const first = Math.floor(start), last = Math.min(Math.ceil(end) - 1, sources - 1);
    const parts = [];
    for (let s = first; s <= last; ++s) parts.push([s, (Math.min(end, s + 1) - Math.max(start, s)) * outputs / sources]);
    return parts;
  };
  const columns = Array.from({length: width}, (_, k) => coverage(k, width, pictureWidth));
  let largest = 0;
  for (let y = 0; y < height; ++y) {
    const rows = coverage(y, height, pictureHeight);
    for (let x = 0; x < width; ++x) {
      const seen = ((top + y) * shot.width + left + x) * 4;
      for (let c = 0; c < 3; ++c) {
        let expected = 0;
        for (const [sy, wy] of rows)
          for (const [sx, wx] of columns[x])
            expected += wy * wx * widened(frame.palette[frame.pixels[sy * pictureWidth + sx] * 3 + c]);
        largest = Math.max(largest, Math.abs(shot.rgba[seen + c] - expected));
      }
    }
  }
  return largest;
}

// 320 x 200 pictures of 24-bit RGB one after the other, as make_content --pictures writes them.
function readPictures(file) {
  const bytes = fs.readFileSync(file);
  const pictureRgbBytes = pictureBytes * 3;
  const pictures = [];
  for (let at = 0; at + pictureRgbBytes <= bytes.length; at += pictureRgbBytes) pictures.push(bytes.subarray(at, at + pictureRgbBytes));
  return pictures;
}

// The screenshot's colour at the centre of each of the canvas's 64,000 picture pixels, as RGB.
function canvasCentres(shot) {
  const {box} = shot;
  const out = new Uint8Array(pictureBytes * 3);
  for (let y = 0; y < pictureHeight; ++y) {
    const sy = Math.floor((box.y + (y + 0.5) * box.height / pictureHeight) * box.ratio);
    for (let x = 0; x < pictureWidth; ++x) {
      const sx = Math.floor((box.x + (x + 0.5) * box.width / pictureWidth) * box.ratio);
      const seen = (sy * shot.width + sx) * 4, at = (y * pictureWidth + x) * 3;
      out[at] = shot.rgba[seen];
      out[at + 1] = shot.rgba[seen + 1];
      out[at + 2] = shot.rgba[seen + 2];
    }
  }
  return out;
}

// Which of the RGB pictures the centres show exactly: {index} (-1 for none), and for none the
// nearest picture and how many of its pixels differ.
function pictureShown(centres, pictures) {
  let nearest = -1, fewest = Infinity;
  for (let i = 0; i < pictures.length; ++i) {
    let differ = 0;
    for (let p = 0; p < centres.length && differ < fewest; p += 3)
      if (centres[p] !== pictures[i][p] || centres[p + 1] !== pictures[i][p + 1] || centres[p + 2] !== pictures[i][p + 2]) ++differ;
    if (differ === 0) return {index: i};
    if (differ < fewest) [nearest, fewest] = [i, differ];
  }
  return {index: -1, nearest, differ: fewest};
}

// Which of the frames the screenshot shows exactly; -1 for none.
function frameShown(shot, frames) {
  for (let i = 0; i < frames.length; ++i) if (mismatches(shot, frames[i]) === 0) return i;
  return -1;
}

// Screenshots until one shows a frame that passes the test, or the time is up; the last index seen.
async function waitForFrame(page, frames, accept, seconds) {
  const until = Date.now() + seconds * 1000;
  let seen = -1;
  do {
    seen = frameShown(await screenshot(page), frames);
    if (accept(seen)) return seen;
  } while (Date.now() < until);
  return seen;
}

async function waitFor(page, predicate, argument, seconds) {
  await page.waitForFunction(predicate, argument, {timeout: seconds * 1000, polling: 20});
}

const pageText = (page, id) => page.evaluate(name => document.getElementById(name).textContent, id);

// Holds as the machine's clock gives them and hand-overs as the page saw them, from the record
// of every picture drawn; the first few are start-up (blank screen, frame 1's first showing, the
// tick that ends the period at the BIOS rate).
function pacingFigures(presents, speed, skip = 4) {
  const targetMs = speed * tickMs;
  let largestLateness = -Infinity, lateHolds = 0, holds = 0, sum = 0, largestHandover = 0;
  for (let i = skip; i < presents.length; ++i) {
    const hold = presents[i].retraceMs - presents[i - 1].retraceMs;
    ++holds;
    sum += hold;
    largestLateness = Math.max(largestLateness, hold - targetMs);
    if (hold - targetMs > refreshMs) ++lateHolds;
    largestHandover = Math.max(largestHandover, presents[i].handedMs - presents[i].retraceMs);
  }
  return {holds, targetMs, meanHoldMs: holds ? sum / holds : 0, largestLatenessMs: largestLateness,
    lateHolds, largestHandoverMs: largestHandover, refreshMs};
}

module.exports = {
  serve, launchBrowser, makeFixtures, readFrames, readPictures, screenshot, quickScreenshot, mismatches, canvasCentres,
  pictureShown,
  largestAreaError, frameShown, waitForFrame, waitFor, pageText, pacingFigures, refreshMs, tickMs,
};
