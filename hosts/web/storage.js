// The page's data folder (/data: settings, songs, best scores, recordings) kept in the browser's
// IndexedDB. It is read into the page's file system before the app starts, and every change the
// app makes there is written back within a quarter of a second: each file whole, in one
// transaction, so the stored folder is always the folder as it was at some moment. A write the
// browser refuses (its storage quota, private browsing) is shown on the page and in the log; the
// folder stays whole in the page and is written again at the next change.
//
// Loaded before kalimba.js: it adds the load to Module.preRun.
"use strict";
(function () {
  var folder = "/data";
  var databaseName = "kalimba-data";
  var storeName = "files";
  var checkMilliseconds = 250;
  var retryMilliseconds = 5000;

  var database = null;
  // What the database holds, by path: {dir, mtime, size}.
  var stored = {};
  var writing = false;
  var refuseWrites = null; // the test's forced failure: the error a write meets
  var lastError = null;
  var writes = 0;
  var listeners = [];

  function log(text) { console.log("kalimba-web: " + text); }
  function logError(text) { console.error("kalimba-web: " + text); }

  function open(callback) {
    var request;
    try {
      request = indexedDB.open(databaseName, 1);
    } catch (e) {
      return callback(e);
    }
    request.onupgradeneeded = function () { request.result.createObjectStore(storeName); };
    request.onsuccess = function () { callback(null, request.result); };
    request.onerror = function () { callback(request.error); };
    request.onblocked = function () { callback(new Error("the browser's storage is held by another page")); };
  }

  // The folder in the page's file system, by path: {dir, mtime, size}.
  function localFiles(FS) {
    var files = {};
    var pending = [folder];
    while (pending.length) {
      var dir = pending.pop();
      FS.readdir(dir).forEach(function (name) {
        if (name === "." || name === "..")
          return;
        var path = dir + "/" + name;
        var stat = FS.stat(path);
        var isDir = FS.isDir(stat.mode);
        // A folder's time changes with what is made in it: only its being there counts.
        files[path] = {dir: isDir, mtime: isDir ? 0 : stat.mtime.getTime(), size: isDir ? 0 : stat.size};
        if (isDir)
          pending.push(path);
      });
    }
    return files;
  }

  function same(a, b) { return a.dir === b.dir && a.mtime === b.mtime && a.size === b.size; }

  function changesOf(local) {
    var put = [], remove = [];
    Object.keys(local).forEach(function (path) {
      if (!stored[path] || !same(stored[path], local[path]))
        put.push(path);
    });
    Object.keys(stored).forEach(function (path) {
      if (!local[path])
        remove.push(path);
    });
    return {put: put, remove: remove};
  }

  function describe(error) {
    if (!error)
      return "the browser gave no reason";
    return (error.name && error.name !== "Error" ? error.name + ": " : "") + (error.message || String(error));
  }

  // A refusal of the folder as it stands (`key`) is tried again at its next change, or after
  // retryMilliseconds (the user may have freed some storage).
  function report(error, key) {
    var before = lastError;
    lastError = error ? {text: describe(error), key: key, at: Date.now()} : null;
    // One line when writes start failing, or fail otherwise, and one when they work again.
    if (error && key !== undefined && (!before || before.text !== lastError.text))
      logError("the data folder could not be saved in the browser (" + lastError.text +
               "); it stays in this page and is written again at the next change");
    if (!error && before && before.key !== undefined)
      log("the data folder is saved in the browser again");
    listeners.forEach(function (listener) { listener(); });
  }

  // Writes the folder's changes since the last write; none while one is under way.
  function save() {
    var FS = Module.FS;
    if (!database || writing || !FS)
      return;
    var local = localFiles(FS);
    var changes = changesOf(local);
    if (!changes.put.length && !changes.remove.length)
      return;
    var key = keyOf(local);
    if (lastError && lastError.key === key && Date.now() - lastError.at < retryMilliseconds)
      return;
    writing = true;
    var finish = function (error) {
      writing = false;
      if (error)
        return report(error, key);
      ++writes;
      changes.put.forEach(function (path) { stored[path] = local[path]; });
      changes.remove.forEach(function (path) { delete stored[path]; });
      report(null);
      // A change made while this one was written goes in at once.
      save();
    };
    if (refuseWrites)
      return setTimeout(function () { finish(refuseWrites); }, 0);
    var transaction;
    try {
      transaction = database.transaction(storeName, "readwrite");
      var files = transaction.objectStore(storeName);
      changes.put.forEach(function (path) {
        var entry = local[path];
        files.put(entry.dir ? {dir: true, mtime: entry.mtime}
                            : {dir: false, mtime: entry.mtime, bytes: FS.readFile(path)}, path);
      });
      changes.remove.forEach(function (path) { files.delete(path); });
    } catch (e) {
      if (transaction)
        try { transaction.abort(); } catch (ignored) {}
      return finish(e);
    }
    // A quota refusal aborts the transaction; an abort carries the reason.
    transaction.oncomplete = function () { finish(null); };
    transaction.onabort = function () { finish(transaction.error || new Error("the write was aborted")); };
  }

  function keyOf(local) {
    return Object.keys(local).sort().map(function (path) {
      var e = local[path];
      return path + ":" + e.mtime + ":" + e.size;
    }).join("\n");
  }

  // Reads the stored folder into the page's file system, then lets the app start.
  function load() {
    var FS = Module.FS;
    FS.mkdir(folder);
    Module.addRunDependency("kalimba-data");
    var started = function () { Module.removeRunDependency("kalimba-data"); };
    open(function (error, db) {
      if (error) {
        logError("the browser keeps no data for this page (" + describe(error) +
                 "): settings, songs and recordings last only while it is open");
        report(error);
        return started();
      }
      database = db;
      var read = db.transaction(storeName, "readonly").objectStore(storeName);
      var entries = [];
      var cursor = read.openCursor();
      cursor.onsuccess = function () {
        var at = cursor.result;
        if (at) {
          entries.push({path: at.key, value: at.value});
          return at.continue();
        }
        // Folders before the files in them.
        entries.sort(function (a, b) { return a.path < b.path ? -1 : a.path > b.path ? 1 : 0; });
        entries.forEach(function (e) {
          try {
            if (e.value.dir)
              FS.mkdirTree(e.path);
            else
              FS.writeFile(e.path, e.value.bytes);
            var when = new Date(e.value.mtime);
            FS.utime(e.path, when, when);
            var stat = FS.stat(e.path);
            stored[e.path] = e.value.dir ? {dir: true, mtime: 0, size: 0}
                                         : {dir: false, mtime: stat.mtime.getTime(), size: stat.size};
          } catch (failed) {
            logError("the stored file " + e.path + " could not be read back (" + describe(failed) + ")");
          }
        });
        log("the data folder was read from the browser: " + entries.length + " entries");
        started();
        setInterval(save, checkMilliseconds);
        // A page being closed or hidden writes what it has at once.
        addEventListener("pagehide", save);
        document.addEventListener("visibilitychange", save);
        if (navigator.storage && navigator.storage.persist)
          navigator.storage.persist().catch(function () {});
      };
      cursor.onerror = function () {
        logError("the stored data folder could not be read (" + describe(cursor.error) + ")");
        report(cursor.error);
        started();
      };
    });
  }

  // Bytes of the folder as stored.
  function keptBytes() {
    var total = 0;
    Object.keys(stored).forEach(function (path) { total += stored[path].size; });
    return total;
  }

  function sizeText(bytes) {
    if (bytes < 1024)
      return bytes + " bytes";
    if (bytes < 1024 * 1024)
      return (bytes / 1024).toFixed(1) + " KB";
    if (bytes < 1024 * 1024 * 1024)
      return (bytes / 1024 / 1024).toFixed(1) + " MB";
    return (bytes / 1024 / 1024 / 1024).toFixed(1) + " GB";
  }

  // The page's line about storage: what is kept and what the browser allows, or why the last
  // write was refused.
  var line = null;
  var quota = null;
  function showLine() {
    if (!line) {
      line = document.createElement("div");
      line.id = "storage";
      line.setAttribute("role", "status");
      document.body.appendChild(line);
    }
    if (lastError) {
      line.className = "refused";
      line.textContent = "Not saved in this browser: " + lastError.text +
                         ". Your changes stay while this page is open.";
      line.hidden = false;
      return;
    }
    line.className = "";
    var text = "Kept in this browser: " + sizeText(keptBytes());
    if (quota)
      text += " (the browser allows " + sizeText(quota) + ")";
    line.textContent = text;
    // Shown with the settings; a refusal shows on every screen.
    var app = window.kalimba;
    line.hidden = !(app && app.firstFrameAt !== null && /^(settings|sound)$/.test(app.screen()));
  }
  listeners.push(showLine);
  function refreshQuota() {
    if (navigator.storage && navigator.storage.estimate)
      navigator.storage.estimate().then(function (e) { quota = e.quota || null; showLine(); },
                                        function () {});
  }

  Module.preRun = (Module.preRun || []).concat([load]);
  Module.kalimbaStorage = {
    // The test hook: with an error, every write meets it instead of the database.
    refuseWrites: function (error) { refuseWrites = error || null; },
    // Writes done, and the last refusal's text (null once a write succeeds).
    writes: function () { return writes; },
    error: function () { return lastError ? lastError.text : null; },
    // Whether the stored folder is the page's: nothing waits to be written.
    saved: function () {
      if (!database || writing || !Module.FS)
        return false;
      var changes = changesOf(localFiles(Module.FS));
      return !changes.put.length && !changes.remove.length;
    },
    keptBytes: keptBytes,
    save: save,
  };
  addEventListener("load", function () {
    refreshQuota();
    setInterval(showLine, 500);
  });
})();
