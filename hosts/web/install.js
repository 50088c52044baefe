// The page as an installed app: it registers the site's service worker (service_worker.js), which
// keeps the site for offline use, and says so when a new version of the site has been fetched and
// waits: "a new version is ready", with Reload, which lets the new version take over and loads it.
"use strict";
(function () {
  if (!("serviceWorker" in navigator)) {
    console.log("kalimba-web: this browser keeps no copy of the site; it needs the network to load");
    return;
  }
  var reloading = false;

  function offer(worker) {
    if (document.getElementById("update"))
      return;
    var bar = document.createElement("div");
    bar.id = "update";
    bar.setAttribute("role", "status");
    var text = document.createElement("span");
    text.textContent = "Kalimba: a new version is ready";
    var reload = document.createElement("button");
    reload.textContent = "Reload";
    reload.addEventListener("click", function () {
      reloading = true;
      worker.postMessage("take-over");
    });
    bar.appendChild(text);
    bar.appendChild(reload);
    document.body.appendChild(bar);
  }

  // A worker that has installed while another serves the page is a new version.
  function watch(registration, worker) {
    worker.addEventListener("statechange", function () {
      if (worker.state === "installed" && navigator.serviceWorker.controller)
        offer(worker);
    });
  }

  navigator.serviceWorker.addEventListener("controllerchange", function () {
    if (reloading)
      location.reload();
  });

  addEventListener("load", function () {
    navigator.serviceWorker.register("service_worker.js").then(function (registration) {
      if (registration.waiting && navigator.serviceWorker.controller)
        offer(registration.waiting);
      if (registration.installing)
        watch(registration, registration.installing);
      registration.addEventListener("updatefound", function () {
        watch(registration, registration.installing);
      });
    }, function (error) {
      console.error("kalimba-web: the site is not kept for offline use (" + error.message + ")");
    });
  });
})();
