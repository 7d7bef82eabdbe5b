// The offline copy of the show: on the first visit every file of this build goes into
// a cache named after the build, and later visits are served from it, network or not.
// The test mode's module joins the copy the first time a page loads it, and only if it
// is the one of this build.
// obuk-build.js, written by the build, names the build and its files; a new build
// changes it, the browser then installs this worker afresh with a new cache, and the
// old cache goes once the new one has taken over.
'use strict';

importScripts('obuk-build.js');

const Build = self.obukBuild;
const CacheName = 'obuk-' + Build.version;
const Prefix = 'obuk-';

self.addEventListener('install', (event) => {
  // Fetched past the browser's own cache, so that the files are this build's.
  event.waitUntil(caches.open(CacheName).then((cache) =>
    cache.addAll(Build.files.map((name) => new Request(name, {cache: 'reload'})))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith(Prefix) && name !== CacheName)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// A page asks a waiting build to take over only while it has not started anything.
self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

// A file of the build fetched when a page first asks for it, kept if its bytes are the
// build's. A file of a newer build on the server is served but not kept: the page then
// finds that build waiting and moves to it as a whole.
function fetchOnDemand(cache, request, hash) {
  return fetch(request, {cache: 'reload'}).then((response) => {
    if (!response.ok) return response;
    return response.clone().arrayBuffer().then((bytes) => crypto.subtle.digest('SHA-256', bytes))
      .then((digest) => (hex(digest) === hash ? cache.put(request, response.clone()) : null))
      .then(() => response, () => response);
  });
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  // The page's address carries the test mode's options; the page itself is one file.
  const url = new URL(request.url);
  const page = request.mode === 'navigate' && url.pathname.endsWith('/') ? 'index.html' : null;
  const name = url.pathname.slice(url.pathname.lastIndexOf('/') + 1);
  const hash = url.origin === self.location.origin && Object.prototype.hasOwnProperty.call(Build.onDemand, name)
    ? Build.onDemand[name] : null;
  event.respondWith(caches.open(CacheName).then((cache) =>
    cache.match(page || request, {ignoreSearch: request.mode === 'navigate'})
      .then((cached) => cached || (hash ? fetchOnDemand(cache, request, hash) : fetch(request)))));
});
