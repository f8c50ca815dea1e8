'use strict';
// The browser's part of the differential test (tests/system/differential_test.cpp), which writes
// the files, calls this and judges what it prints. Two ways Debian's headless Chromium shows an
// animation:
//
//   node differential.js page --site SITE --folder DIR --file NAME.fli --draws N --seconds S
//     The page plays DIR/NAME.fli. Every picture it draws on its canvas is read back from the
//     canvas as it is drawn, at the centres of the 64,000 picture pixels, until N have been
//     drawn; meanwhile screenshots of the page are taken, as a person would see it. Each is named
//     by the picture of DIR/pictures.rgb it shows exactly:
//       draw PRESENT INDEX [nearest I DIFFER]   the canvas as the page's picture PRESENT (from
//                                               0) is drawn
//       sample BEFORE AFTER INDEX [...]         a screenshot, taken when the page had shown
//                                               BEFORE pictures and finished when it had shown
//                                               AFTER
//     INDEX -1: none of them (I is the nearest, DIFFER its pixels that differ); black: every
//     pixel black (the screen before frame 1).
//
//   node differential.js video --folder DIR --file NAME.mp4 --times TIMES
//     The video in a <video> element: for each line "START END" of TIMES (seconds), the element
//     is sought to the middle of that span, and the frame it shows is drawn to a canvas and read
//     at the centres of the 320 x 200 source pixels, against the same line of DIR/pictures.rgb:
//       video J MEDIA_TIME MEAN_ERROR PERCENTILE_99
//     MEDIA_TIME is the time of the frame shown, as the element reports it.
//
// A failure of the browser itself prints "error TEXT" and ends with status 1.
const fs = require('node:fs');
const path = require('node:path');
const harness = require('./harness');

const option = name => {
  const at = process.argv.indexOf(name);
  return at < 0 ? undefined : process.argv[at + 1];
};
const mode = process.argv[2];
const folder = path.resolve(option('--folder') || '.');
const file = option('--file');
const pictures = harness.readPictures(path.join(folder, 'pictures.rgb'));
const viewportSize = {width: 1024, height: 900};

const print = line => process.stdout.write(line + '\n');

// A capture named by the picture it shows.
function named(centres) {
  const shown = harness.pictureShown(centres, pictures);
  if (shown.index >= 0) return String(shown.index);
  if (centres.every(value => value === 0)) return 'black';
  return `-1 nearest ${shown.nearest} ${shown.differ}`;
}

// In the page, before its own scripts: a canvas's colours at the centres of the 64,000 picture
// pixels it shows, and bytes as base64 (small enough to hand out of the page in one call).
function installReaders() {
  window.tavrinCentres = canvas => {
    const {width, height} = canvas;
    const rgba = canvas.getContext('2d').getImageData(0, 0, width, height).data;
    const centres = new Uint8Array(320 * 200 * 3);
    for (let y = 0; y < 200; ++y) {
      const row = Math.floor((2 * y + 1) * height / 400) * width;
      for (let x = 0; x < 320; ++x) {
        const seen = (row + Math.floor((2 * x + 1) * width / 640)) * 4, at = (y * 320 + x) * 3;
        centres[at] = rgba[seen];
        centres[at + 1] = rgba[seen + 1];
        centres[at + 2] = rgba[seen + 2];
      }
    }
    return centres;
  };
  window.tavrinBase64 = bytes => {
    let text = '';
    for (let at = 0; at < bytes.length; at += 8192) text += String.fromCharCode(...bytes.subarray(at, at + 8192));
    return btoa(text);
  };
}

// In the page, before its own scripts: every picture drawn on the screen canvas, read back at
// once, with the number of pictures the page had shown before it.
function watchCanvas() {
  const draws = [];
  window.tavrinDraws = draws;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    if (this.canvas.id === 'screen')
      draws.push({present: window.tavrinPage ? window.tavrinPage.presents.length : -1, centres: window.tavrinCentres(this.canvas)});
  };
}

const fromBase64 = text => new Uint8Array(Buffer.from(text, 'base64'));

async function playOnPage(page, base) {
  const wanted = Number(option('--draws'));
  const seconds = Number(option('--seconds'));
  await page.addInitScript(installReaders);
  await page.addInitScript(watchCanvas);
  await page.goto(`${base}index.html?file=fixtures/${encodeURIComponent(file)}`);
  await harness.waitFor(page, () => document.getElementById('status').textContent !== 'Loading…', null, 20);
  const until = Date.now() + seconds * 1000;
  const shown = () => page.evaluate(() => [window.tavrinPage.presents.length, window.tavrinDraws.length]);
  while (Date.now() < until) {
    const [before] = await shown();
    const centres = harness.canvasCentres(await harness.quickScreenshot(page));
    const [after, drawn] = await shown();
    print(`sample ${before} ${after} ${named(centres)}`);
    if (drawn >= wanted) break;
  }
  const count = await page.evaluate(() => window.tavrinDraws.length);
  for (let i = 0; i < count; ++i) {
    const draw = await page.evaluate(j => {
      const {present, centres} = window.tavrinDraws[j];
      return {present, centres: window.tavrinBase64(centres)};
    }, i);
    print(`draw ${draw.present} ${named(fromBase64(draw.centres))}`);
  }
}

// The mean of every channel's difference at the source pixels' centres, and the 99th percentile.
function errors(centres, wanted) {
  const differences = new Uint8Array(centres.length);
  let sum = 0;
  for (let i = 0; i < centres.length; ++i) sum += differences[i] = Math.abs(centres[i] - wanted[i]);
  differences.sort();
  return [sum / centres.length, differences[Math.floor(centres.length * 99 / 100)]];
}

async function showVideo(page, base) {
  const spans = fs.readFileSync(option('--times'), 'utf8').trim().split('\n').map(line => line.split(' ').map(Number));
  fs.writeFileSync(path.join(folder, 'blank.html'), '<!doctype html><title>video</title><body style="margin:0">');
  await page.addInitScript(installReaders);
  await page.goto(base + 'fixtures/blank.html');
  // From a blob, which the element can seek in: the tests' server answers no range requests.
  const size = await page.evaluate(async url => {
    const video = document.createElement('video');
    video.muted = true;
    video.preload = 'auto';
    video.src = URL.createObjectURL(await (await fetch(url)).blob());
    document.body.appendChild(video);
    await new Promise((resolve, reject) => {
      video.onloadeddata = resolve;
      video.onerror = () => reject(new Error(video.error ? video.error.message : 'cannot play'));
    });
    window.tavrinVideo = video;
    return [video.videoWidth, video.videoHeight];
  }, '/fixtures/' + encodeURIComponent(file));
  for (const [j, [start, end]] of spans.entries()) {
    const frame = await page.evaluate(async middle => {
      const video = window.tavrinVideo;
      const shown = new Promise(resolve => video.requestVideoFrameCallback((now, metadata) => resolve(metadata.mediaTime)));
      video.currentTime = middle;
      const mediaTime = await Promise.race([shown, new Promise(resolve => setTimeout(() => resolve(NaN), 5000))]);
      const canvas = document.createElement('canvas');
      canvas.width = video.videoWidth;
      canvas.height = video.videoHeight;
      canvas.getContext('2d', {willReadFrequently: true}).drawImage(video, 0, 0);
      return {mediaTime, centres: window.tavrinBase64(window.tavrinCentres(canvas))};
    }, (start + end) / 2);
    const [mean, percentile] = errors(fromBase64(frame.centres), pictures[j]);
    print(`video ${j} ${frame.mediaTime} ${mean.toFixed(3)} ${percentile}`);
  }
  if (size[0] === 0) print('error the video has no size');
}

async function main() {
  const site = option('--site');
  const server = await harness.serve(mode === 'page' ? {'/': path.resolve(site), '/fixtures/': folder} : {'/fixtures/': folder});
  const base = `http://127.0.0.1:${server.address().port}/`;
  // The video converted from BT.709 as a browser with a GPU converts it.
  const browser = await harness.launchBrowser(viewportSize, {softwareGpu: mode === 'video'});
  try {
    const page = browser.context.pages()[0] || await browser.context.newPage();
    page.on('pageerror', error => print('error ' + String(error).split('\n')[0]));
    if (mode === 'page') await playOnPage(page, base);
    else await showVideo(page, base);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch(error => {
  print('error ' + String(error && error.message || error).split('\n')[0]);
  process.exitCode = 1;
});
