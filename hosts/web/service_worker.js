// The site's service worker: the page works offline after its first load. The site's files are
// kept in a cache named after the site's version (a hash of its files, put in by the build), and
// served from there first. A new version installs beside the old one and waits until the page
// asks it to take over ("Reload"); then the old version's cache is deleted. Anything else the
// page asks for (the account service) goes to the network as it stands.
"use strict";
const version = "@KALIMBA_SITE_VERSION@";
const files = [@KALIMBA_SITE_FILES@];
const cacheName = "kalimba-" + version;
const cachePrefix = "kalimba-";

self.addEventListener("install", (event) => {
  // Fetched past the browser's HTTP cache, so the cache holds this version's files.
  event.waitUntil(caches.open(cacheName).then((cache) =>
    cache.addAll(files.map((file) => new Request(file, {cache: "reload"})))));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith(cachePrefix) && name !== cacheName)
                                      .map((name) => caches.delete(name))))
    // The first page, loaded before there was a worker, is served from here from now on.
    .then(() => self.clients.claim()));
});

self.addEventListener("message", (event) => {
  if (event.data === "take-over")
    self.skipWaiting();
});

const scope = new URL(self.registration.scope);
const siteUrls = new Set(files.map((file) => new URL(file, scope).href));

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET")
    return;
  const url = new URL(request.url);
  url.search = "";
  url.hash = "";
  if (!siteUrls.has(url.href))
    return;
  event.respondWith(caches.open(cacheName).then((cache) => cache.match(url.href)).then(
    (cached) => cached || fetch(request)));
});
