'use strict';
// The page around Tavrin's WebAssembly build (tavrin.js): the canvas the machine's front end
// draws on (Module.page, called from front_ends/web/web_front_end.cpp), keys, files and runs; the
// service worker that keeps the site for use with no network, and the files the operating system
// hands to the page installed as an app.
//
// A run: the files are put in the memory file system, then the program's main is called with
// their names and awaited. It sleeps by handing the page back to the browser, so the page stays
// alive while it plays. It ends by returning or by exit_program, which throws ProgramEnded out
// through its frames; either way the page shows the exit status and can start another run.
// Only Module (for tavrin.js) and tavrinPage (for the tests) are global.
(() => {
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', {alpha: false});
  const output = document.getElementById('output');
  const statusLine = document.getElementById('status');
  const picker = document.getElementById('file-picker');
  const fullScreenButton = document.getElementById('full-screen');

  // Where the files of a run are put; the program's names are relative to it.
  const filesFolder = '/files';
  const keysKept = 64;
  const presentsKept = 100000;
  const keyCodesKept = 1000;
  // A key going down or up, for the program's front end: its USB HID usage and these bits.
  const downBit = 0x100, capsLockBit = 0x200, numLockBit = 0x400;

  // Read by the browser tests and the pacing benchmark: every picture handed to the canvas, with
  // the machine's time of the retrace that shows it and of the hand-over, and the page's own time
  // then (milliseconds; the machine's clock is the page's, from the run's start); the exit status
  // of each run that has ended (null when the program crashed); and each key code the program
  // took from the BIOS.
  const record = {presents: [], statuses: [], keyCodes: []};
  window.tavrinPage = record;

  class ProgramEnded {
    constructor(status) {
      this.status = status;
    }
  }

  // The build this page is of (index.html is given it when the site is built): its requests for
  // its own code carry it, and a service worker of another build refuses them.
  const build = document.documentElement.dataset.build || '';
  const ofThisBuild = name => name + '?build=' + encodeURIComponent(build);
  const workers = navigator.serviceWorker;
  const startedUnderWorker = Boolean(workers?.controller);

  const keys = [];
  const keysDown = new Set();  // the KeyboardEvent.code of each key whose going down was sent
  let programLoaded = false;
  let launchPending = false;
  let ready = false;
  let running = false;
  let endAsked = false;
  let nextRun = null;
  let writtenPaths = [];
  let pictureWidth = 320, pictureHeight = 200;

  // The browser's key names (KeyboardEvent.code) as USB HID usages, which the program's map of
  // the PC keyboard (front_ends/common/pc_keys.cpp) is keyed by. Ctrl, Alt and the system keys are
  // not among them: they and the keys held with them are the browser's. Nor is F12, the browser's
  // developer tools, which the BIOS functions the program calls do not report.
  const usageOfCode = (() => {
    const table = {
      Enter: 0x28, Escape: 0x29, Backspace: 0x2A, Tab: 0x2B, Space: 0x2C, Minus: 0x2D, Equal: 0x2E,
      BracketLeft: 0x2F, BracketRight: 0x30, Backslash: 0x31, Semicolon: 0x33, Quote: 0x34,
      Backquote: 0x35, Comma: 0x36, Period: 0x37, Slash: 0x38, CapsLock: 0x39,
      ScrollLock: 0x47, Insert: 0x49, Home: 0x4A, PageUp: 0x4B, Delete: 0x4C, End: 0x4D,
      PageDown: 0x4E, ArrowRight: 0x4F, ArrowLeft: 0x50, ArrowDown: 0x51, ArrowUp: 0x52,
      NumLock: 0x53, NumpadDivide: 0x54, NumpadMultiply: 0x55, NumpadSubtract: 0x56, NumpadAdd: 0x57,
      NumpadEnter: 0x58, Numpad0: 0x62, NumpadDecimal: 0x63, ShiftLeft: 0xE1, ShiftRight: 0xE5,
    };
    for (let i = 0; i < 26; ++i) table['Key' + String.fromCharCode(65 + i)] = 0x04 + i;
    for (let i = 1; i <= 9; ++i) table['Digit' + i] = 0x1D + i;
    table.Digit0 = 0x27;
    for (let i = 1; i <= 10; ++i) table['F' + i] = 0x39 + i;
    for (let i = 1; i <= 9; ++i) table['Numpad' + i] = 0x58 + i;
    return table;
  })();

  // The canvas at 4:3, as a VGA monitor shows 320 x 200, as large as fits, in the middle; its
  // bitmap is the picture's size in device pixels, which the program draws at by area scaling.
  function placeCanvas() {
    const ratio = devicePixelRatio || 1;
    const width = Math.round(stage.clientWidth * ratio), height = Math.round(stage.clientHeight * ratio);
    let boxWidth = width, boxHeight = height;
    if (width * 3 > height * 4) boxWidth = Math.floor(height * 4 / 3);
    else boxHeight = Math.floor(width * 3 / 4);
    canvas.style.left = Math.floor((width - boxWidth) / 2) / ratio + 'px';
    canvas.style.top = Math.floor((height - boxHeight) / 2) / ratio + 'px';
    canvas.style.width = boxWidth / ratio + 'px';
    canvas.style.height = boxHeight / ratio + 'px';
    pictureWidth = Math.max(boxWidth, 1);
    pictureHeight = Math.max(boxHeight, 1);
  }

  function clearScreen() {
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
  }

  function redrawPicture(image) {
    if (canvas.width !== image.width || canvas.height !== image.height) {
      canvas.width = image.width;
      canvas.height = image.height;
    }
    context.putImageData(image, 0, 0);
  }

  function showPicture(image, retraceMs, handedMs) {
    redrawPicture(image);
    if (record.presents.length < presentsKept)
      record.presents.push({retraceMs, handedMs, pageMs: performance.now()});
  }

  function print(text) {
    output.textContent += text + '\n';
    output.scrollTop = output.scrollHeight;
  }

  // In full screen the browser takes Esc to leave it; where it can be asked (Chromium's keyboard
  // lock), Esc goes on reaching the program, as on the desktop, and holding it leaves full screen.
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    stage.requestFullscreen().then(() => navigator.keyboard?.lock?.(['Escape'])).catch(() => {});
  }

  function sendKey(usage, down, event) {
    if (keys.length >= keysKept) return;
    const locks = (event?.getModifierState('CapsLock') ? capsLockBit : 0) | (event?.getModifierState('NumLock') ? numLockBit : 0);
    keys.push(usage | (down ? downBit : 0) | locks);
  }

  // F11 and Alt+Enter toggle full screen and never reach the program; other keys of the PC
  // keyboard go to it while it runs, going down and up as the PC keyboard sends them, Shift among
  // them, unless they come with Ctrl, Alt or the system key, which belong to the browser.
  function onKeyDown(event) {
    const enter = event.code === 'Enter' || event.code === 'NumpadEnter';
    if (event.code === 'F11' || (enter && event.altKey)) {
      event.preventDefault();
      if (!event.repeat) toggleFullScreen();
      return;
    }
    if (!running || event.ctrlKey || event.altKey || event.metaKey) return;
    const usage = usageOfCode[event.code];
    if (usage === undefined) return;
    event.preventDefault();
    keysDown.add(event.code);
    sendKey(usage, true, event);
  }

  // Only keys whose going down the program was sent go up for it.
  function onKeyUp(event) {
    if (!keysDown.delete(event.code)) return;
    event.preventDefault();
    if (running) sendKey(usageOfCode[event.code], false, event);
  }

  // Keys held when the page loses the keyboard go up for the program: it never sees them again.
  function releaseKeys() {
    for (const code of keysDown) if (running) sendKey(usageOfCode[code], false, null);
    keysDown.clear();
  }

  // Files named from the page's own site; one that cannot be had is left out of the file system,
  // so the program finds it missing.
  function filesFromSite(names) {
    return Promise.all(names.map(async name => {
      try {
        const url = new URL(name, location.href);
        if (url.origin !== location.origin) return {name, bytes: null};
        const response = await fetch(url);
        if (!response.ok) return {name, bytes: null};
        return {name, bytes: new Uint8Array(await response.arrayBuffer())};
      } catch (error) {
        return {name, bytes: null};
      }
    }));
  }

  function filesFromUser(fileList) {
    return Promise.all([...fileList].map(async file => ({name: file.name, bytes: new Uint8Array(await file.arrayBuffer())})));
  }

  // Files the operating system hands over (the launch queue's file handles); one that cannot be
  // read any more is left out of the file system, so the program finds it missing.
  function filesFromHandles(handles) {
    return Promise.all(handles.map(async handle => {
      try {
        const file = await handle.getFile();
        return {name: file.name, bytes: new Uint8Array(await file.arrayBuffer())};
      } catch (error) {
        return {name: handle.name, bytes: null};
      }
    }));
  }

  function putFiles(files) {
    const FS = Module.FS;
    for (const path of writtenPaths) {
      try {
        FS.unlink(path);
      } catch (error) {
        // already gone: the program may delete files
      }
    }
    writtenPaths = [];
    for (const {name, bytes} of files) {
      if (!bytes) continue;
      try {
        const path = name.startsWith('/') ? name : filesFolder + '/' + name;
        const slash = path.lastIndexOf('/');
        if (slash > 0) FS.mkdirTree(path.slice(0, slash));
        FS.writeFile(path, bytes);
        writtenPaths.push(path);
      } catch (error) {
        // a name the file system cannot hold: the program will not find it
      }
    }
  }

  // argv in the program's memory: the pointers, then the strings, in one block.
  function allocateArguments(args) {
    const sizes = args.map(arg => Module.lengthBytesUTF8(arg) + 1);
    const pointers = 4 * (args.length + 1);
    const block = Module._malloc(pointers + sizes.reduce((a, b) => a + b, 0));
    let at = block + pointers;
    args.forEach((arg, i) => {
      Module.setValue(block + 4 * i, at, 'i32');
      Module.stringToUTF8(arg, at, sizes[i]);
      at += sizes[i];
    });
    Module.setValue(block + 4 * args.length, 0, 'i32');
    return block;
  }

  async function run(files) {
    running = true;
    endAsked = false;
    keys.length = 0;
    keysDown.clear();
    output.textContent = '';
    putFiles(files);
    statusLine.textContent = 'Playing';
    const args = ['tavrin', ...files.map(file => file.name)];
    const argv = allocateArguments(args);
    const stack = Module.stackSave();
    let status = null;
    try {
      status = await Module.ccall('main', 'number', ['number', 'number'], [args.length, argv], {async: true});
    } catch (error) {
      if (error instanceof ProgramEnded) status = error.status;
      else console.error(error);
    } finally {
      Module.stackRestore(stack);
      Module._free(argv);
    }
    running = false;
    if (document.fullscreenElement && !nextRun) document.exitFullscreen().catch(() => {});
    record.statuses.push(status);
    statusLine.textContent = status === null ? 'Stopped by an error (see the console)' : `Ended with exit status ${status}`;
    if (nextRun) {
      const pending = nextRun;
      nextRun = null;
      startRun(pending);
    }
  }

  function startRun(files) {
    run(files).catch(error => {
      running = false;
      statusLine.textContent = 'Could not start: ' + error;
      console.error(error);
    });
  }

  // A run asked for while one plays ends that one first, as closing the window would; one asked
  // for before the program has loaded starts once it has.
  function requestRun(files) {
    if (!files.length) return;
    if (!ready || running) {
      nextRun = files;
      endAsked = running;
    } else {
      startRun(files);
    }
  }

  // The files named in the page's address, or the demo; unless files were opened or handed over
  // by the operating system meanwhile.
  async function startFirstRun() {
    programLoaded = true;
    Module.FS.mkdir(filesFolder);
    Module.FS.chdir(filesFolder);
    ready = true;
    if (nextRun) {
      const pending = nextRun;
      nextRun = null;
      startRun(pending);
      return;
    }
    if (launchPending) return;
    const named = new URLSearchParams(location.search).getAll('file');
    const files = await filesFromSite(named.length ? named : ['demo.fli']);
    if (!running && !nextRun && !launchPending && !record.statuses.length) requestRun(files);
  }

  // The page installed as an app and opened with files (the manifest's file_handlers): they are
  // the playlist, in the order the operating system gives them.
  function consumeLaunches() {
    if (!('launchQueue' in window)) return;
    window.launchQueue.setConsumer(async launch => {
      if (!launch.files?.length) return;
      launchPending = true;
      requestRun(await filesFromHandles([...launch.files]));
    });
  }

  // The service worker keeps the site of one build, and takes over with a new build once it has
  // fetched it whole. A page whose worker changes before its program has loaded loads again, all
  // from the new build (the new worker refuses its requests for code of the old one); a page that
  // has its program plays on.
  async function registerServiceWorker() {
    if (!workers) return;
    workers.addEventListener('controllerchange', () => {
      if (startedUnderWorker && !programLoaded) location.reload();
    });
    try {
      await workers.register('service-worker.js');
    } catch (error) {
      // not served over https or from this machine, or a site built without its worker
    }
  }

  function loadProgram() {
    const script = document.createElement('script');
    script.src = ofThisBuild('tavrin.js');
    script.onerror = () => {
      statusLine.textContent = 'Could not load the program';
    };
    document.body.append(script);
  }

  function setUpPage() {
    new ResizeObserver(placeCanvas).observe(stage);
    placeCanvas();
    clearScreen();
    addEventListener('keydown', onKeyDown);
    addEventListener('keyup', onKeyUp);
    addEventListener('blur', releaseKeys);
    fullScreenButton.addEventListener('click', () => {
      toggleFullScreen();
      fullScreenButton.blur();
    });
    picker.addEventListener('change', async () => {
      const files = await filesFromUser(picker.files);
      picker.value = '';
      picker.blur();
      requestRun(files);
    });
    addEventListener('dragover', event => {
      event.preventDefault();
      stage.classList.add('dragging');
    });
    addEventListener('dragleave', () => stage.classList.remove('dragging'));
    addEventListener('drop', async event => {
      event.preventDefault();
      stage.classList.remove('dragging');
      requestRun(await filesFromUser(event.dataTransfer.files));
    });
  }

  setUpPage();
  consumeLaunches();

  window.Module = {
    page: {
      ProgramEnded,
      openWindow() {
        clearScreen();
        return true;
      },
      closeWindow: clearScreen,
      pictureWidth: () => pictureWidth,
      pictureHeight: () => pictureHeight,
      showPicture,
      redrawPicture,
      nextKey: () => (keys.length ? keys.shift() : -1),
      keyRead(code) {
        if (record.keyCodes.length < keyCodesKept) record.keyCodes.push(code);
      },
      asksToEnd: () => endAsked,
    },
    print,
    printErr: text => console.warn(text),
    locateFile: (name, folder) => folder + ofThisBuild(name),
    onRuntimeInitialized: startFirstRun,
  };
  registerServiceWorker();
  loadProgram();
})();
