// The studio's sketches in the browser's storage (IndexedDB, which has room
// for hundreds of bitmaps where localStorage has a few megabytes): each
// sketch its name, text, seed, bitmaps, its last good run (the tables, so
// that a reload after an error still shows and offers them) and the texts
// of its earlier good runs. Bitmaps are stored apart, each under its
// sketch and name, so that a keystroke stores the text alone.
//
//   const store = await window.vortapixSketchStore();
//   store.kept        false when the browser blocks the site's storage: the
//                     sketches then live in this page alone
//   store.list()      [{id, name, updated}], the newest first
//   store.load(id)    the sketch {id, name, text, seed, bitmaps: Map, good, runs}
//   store.save(sketch, bitmapsChanged)  null, or why it was not stored
//
// When the storage is full, a change's text, name and seed are still kept,
// apart, in localStorage (a few kilobytes, where the bitmaps and runs no
// longer fit), and load() takes them while they are newer than the sketch
// the database holds: a longer text is never lost to a full storage.
//   store.remove(id)
//   store.current     the id of the sketch open last (get and set)
"use strict";

window.vortapixSketchStore = async function () {
  const kDatabase = "vortapix-studio";
  const memory = { sketches: new Map(), bitmaps: new Map(), meta: new Map() };

  function open() {
    return new Promise((resolve) => {
      let request;
      try {
        request = indexedDB.open(kDatabase, 1);
      } catch (error) {
        resolve(null);
        return;
      }
      request.onupgradeneeded = () => {
        const db = request.result;
        db.createObjectStore("sketches", { keyPath: "id" });
        db.createObjectStore("bitmaps");
        db.createObjectStore("meta");
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(null);
      request.onblocked = () => resolve(null);
    });
  }
  const db = await open();

  // One transaction over `stores`; `work(stores)` makes its requests. Gives
  // the result of the last request, or throws the transaction's error.
  function transaction(stores, mode, work) {
    return new Promise((resolve, reject) => {
      const tx = db.transaction(stores, mode);
      let last = null;
      const requests = work(Object.fromEntries(stores.map((name) => [name, tx.objectStore(name)])));
      for (const request of [].concat(requests || [])) {
        request.onsuccess = () => (last = request.result);
      }
      tx.oncomplete = () => resolve(last);
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error || new Error("the storage refused"));
    });
  }

  const bitmapKey = (id, name) => id + "/" + name;
  const record = (sketch) => ({
    id: sketch.id,
    name: sketch.name,
    text: sketch.text,
    seed: sketch.seed,
    bitmapNames: [...sketch.bitmaps.keys()],
    good: sketch.good,
    runs: sketch.runs,
    updated: Date.now(),
  });

  async function list() {
    const all = db
      ? await transaction(["sketches"], "readonly", (s) => s.sketches.getAll())
      : [...memory.sketches.values()];
    return all
      .map((s) => ({ id: s.id, name: s.name, updated: s.updated }))
      .sort((a, b) => b.updated - a.updated);
  }

  async function load(id) {
    const stored = db
      ? await transaction(["sketches"], "readonly", (s) => s.sketches.get(id))
      : memory.sketches.get(id);
    if (!stored) return null;
    const bitmaps = new Map();
    for (const name of stored.bitmapNames || []) {
      const key = bitmapKey(id, name);
      const bytes = db
        ? await transaction(["bitmaps"], "readonly", (s) => s.bitmaps.get(key))
        : memory.bitmaps.get(key);
      if (bytes instanceof Uint8Array) bitmaps.set(name, bytes);
    }
    const aside = takeAside(id);
    const newer = aside && aside.updated > (Number(stored.updated) || 0) ? aside : null;
    return {
      id: stored.id,
      name: newer ? newer.name : stored.name,
      text: newer ? newer.text : stored.text,
      seed: newer ? newer.seed : stored.seed,
      bitmaps,
      good: stored.good || null,
      runs: Array.isArray(stored.runs) ? stored.runs : [],
    };
  }

  // The text, name and seed of a sketch that the full database did not
  // take, under a key of their own.
  const asideKey = (id) => "vortapix-sketch-text:" + id;
  function putAside(kept) {
    try {
      const { name, text, seed, updated } = kept;
      localStorage.setItem(asideKey(kept.id), JSON.stringify({ name, text, seed, updated }));
      return true;
    } catch (error) {
      return false; // no room there either, or no localStorage at all
    }
  }
  function takeAside(id) {
    try {
      const aside = JSON.parse(localStorage.getItem(asideKey(id)) || "null");
      return aside && typeof aside.text === "string" && typeof aside.name === "string"
        ? { ...aside, seed: Number(aside.seed) >>> 0, updated: Number(aside.updated) || 0 }
        : null;
    } catch (error) {
      return null;
    }
  }
  function dropAside(id) {
    try {
      localStorage.removeItem(asideKey(id));
    } catch (error) {
      // nothing was put aside where there is no localStorage
    }
  }

  // The bitmaps are written again only when `bitmapsChanged`; a write that
  // the storage refuses (it is full) leaves what was stored before, and the
  // text is then put aside.
  async function save(sketch, bitmapsChanged) {
    const kept = record(sketch);
    if (!db) {
      memory.sketches.set(sketch.id, kept);
      for (const [name, bytes] of sketch.bitmaps)
        memory.bitmaps.set(bitmapKey(sketch.id, name), bytes);
      return null;
    }
    try {
      await transaction(["sketches", "bitmaps"], "readwrite", (s) => {
        const requests = [s.sketches.put(kept)];
        if (bitmapsChanged) {
          const prefix = sketch.id + "/";
          requests.push(s.bitmaps.delete(IDBKeyRange.bound(prefix, prefix + "\uffff")));
          for (const [name, bytes] of sketch.bitmaps) {
            requests.push(s.bitmaps.put(bytes, bitmapKey(sketch.id, name)));
          }
        }
        return requests;
      });
      dropAside(sketch.id);
      return null;
    } catch (error) {
      if (!error || error.name !== "QuotaExceededError") {
        return "the browser's storage refused it (" + (error ? error.message : "no reason") + ")";
      }
      return putAside(kept)
        ? "its bitmaps and runs (the browser's storage is full; the text is kept apart)"
        : "the browser's storage is full";
    }
  }

  async function remove(id) {
    if (!db) {
      memory.sketches.delete(id);
      return;
    }
    dropAside(id);
    const prefix = id + "/";
    await transaction(["sketches", "bitmaps"], "readwrite", (s) => [
      s.sketches.delete(id),
      s.bitmaps.delete(IDBKeyRange.bound(prefix, prefix + "\uffff")),
    ]);
  }

  let current = db
    ? await transaction(["meta"], "readonly", (s) => s.meta.get("current"))
    : memory.meta.get("current");
  return {
    kept: db !== null,
    list,
    load,
    save,
    remove,
    get current() {
      return current;
    },
    set current(id) {
      current = id;
      if (db) transaction(["meta"], "readwrite", (s) => s.meta.put(id, "current")).catch(() => {});
    },
  };
};
