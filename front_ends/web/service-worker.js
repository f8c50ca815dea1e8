'use strict';
// Keeps the whole site of one build, so that the page loads and plays with no network: the page,
// its script and WebAssembly, the demo, the icons and the manifest, in one cache named by the
// build. A new build is fetched whole, each file checked against the hash written here when the
// site was built, into a cache of its own; then it takes over at once and the caches of older
// builds are deleted. A page never gets code of two builds: its requests for its own code name
// its build, and a worker of another build refuses them (the page then loads again, all from the
// new build). The build's name and its files' hashes are written in by finish_site.cmake.
const build = '@BUILD@';
const siteFiles = new Map(Object.entries(@FILES@));  // name in the site: its SHA-256, in hex
const cachePrefix = `tavrin ${registration.scope} `;
const cacheName = cachePrefix + build;

const hex = buffer => Array.from(new Uint8Array(buffer), byte => byte.toString(16).padStart(2, '0')).join('');

// The file from the server (revalidated, never a stale copy from the browser's cache), only if it
// is this build's.
async function fetchOfThisBuild(name) {
  const response = await fetch(new Request(name, {cache: 'no-cache'}));
  if (!response.ok) throw new Error(`${name}: status ${response.status}`);
  const hash = hex(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer()));
  if (hash !== siteFiles.get(name)) throw new Error(`${name} on the server is not of build ${build}`);
  return response;
}

// Every file is fetched before any is kept: a build that cannot be had whole leaves no cache, and
// the browser tries again at a later visit.
self.addEventListener('install', event => {
  event.waitUntil((async () => {
    const names = [...siteFiles.keys()];
    const responses = await Promise.all(names.map(fetchOfThisBuild));
    const cache = await caches.open(cacheName);
    await Promise.all(names.map((name, i) => cache.put(name, responses[i])));
    await self.skipWaiting();
  })().catch(async error => {
    await caches.delete(cacheName);
    throw error;
  }));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys().then(names =>
    Promise.all(names.filter(name => name.startsWith(cachePrefix) && name !== cacheName).map(name => caches.delete(name)))));
});

// The site's own files come from the cache, whatever the query; a file asked for by a page of
// another build is refused. Anything
// else (animations named in the page's address) goes to the network as it would with no worker.
self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(registration.scope)) return;
  const url = new URL(request.url);
  const name = url.pathname.slice(new URL(registration.scope).pathname.length) || 'index.html';
  if (!siteFiles.has(name)) return;
  const asked = url.searchParams.get('build');
  if (asked !== null && asked !== build) {
    event.respondWith(Response.error());
    return;
  }
  event.respondWith(caches.open(cacheName)
    .then(cache => cache.match(name))
    .then(response => response || Response.error()));
});
