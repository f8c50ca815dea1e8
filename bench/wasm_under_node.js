// Put before emscripten's loader (--pre-js) for programs run under node: node 18 and later have
// fetch, which emscripten 3.1.6's loader then uses on the .wasm file's path, and fails; without
// it the loader reads the file.
delete globalThis.fetch;
