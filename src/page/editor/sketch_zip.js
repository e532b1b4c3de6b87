// A sketch as one zip file, which opens anywhere: the instruction file
// <name>.txt, its bitmaps, and sketch.json with the seed. The same bytes,
// in base64url, make the studio's share links. Bundled into the page with
// the editor (fflate); studio.js uses
//   window.vortapixSketchZip.pack({name, text, seed, bitmaps}) -> bytes
//   window.vortapixSketchZip.unpack(bytes) -> {sketch} or {error}
// A zip from outside is hostile until checked: its entries are counted and
// their sizes read from its directory before anything is inflated, and an
// entry is never inflated past the size it declares.
import { strFromU8, strToU8, unzipSync, zipSync } from "fflate";

const kSettings = "sketch.json";
// Bounds of what a sketch may hold: the tool's own limits are looked after
// by the tool, these keep a hostile file from taking the page's memory.
export const kMaxEntries = 300;
export const kMaxEntryBytes = 16 << 20;
export const kMaxTotalBytes = 64 << 20;

function pack(sketch) {
  const files = {};
  files[sketch.name + ".txt"] = strToU8(sketch.text);
  for (const [name, bytes] of sketch.bitmaps) files[name] = bytes;
  files[kSettings] = strToU8(JSON.stringify({ seed: sketch.seed }));
  return zipSync(files, { level: 9, mtime: new Date(2000, 0, 1) });
}

function unpack(bytes) {
  let count = 0;
  let total = 0;
  let refusal = null;
  let files;
  try {
    files = unzipSync(bytes, {
      filter(file) {
        count += 1;
        total += file.originalSize;
        if (count > kMaxEntries) refusal = "it holds more than " + kMaxEntries + " files";
        else if (file.originalSize > kMaxEntryBytes) refusal = file.name + " is too large";
        else if (total > kMaxTotalBytes) refusal = "its files are too large together";
        return refusal === null && !file.name.endsWith("/");
      },
    });
  } catch (error) {
    return { error: "it is not a zip file that can be read (" + error.message + ")" };
  }
  if (refusal) return { error: refusal };
  // A zip of a folder holds its files under the folder's name.
  const baseName = (name) => name.slice(name.lastIndexOf("/") + 1);
  files = Object.fromEntries(Object.entries(files).map(([name, data]) => [baseName(name), data]));
  const texts = Object.keys(files).filter((name) => /\.txt$/i.test(name));
  if (texts.length !== 1) return { error: "it holds " + texts.length + " .txt files, not one" };
  let seed = 1;
  if (files[kSettings]) {
    try {
      seed = Number(JSON.parse(strFromU8(files[kSettings])).seed) >>> 0;
    } catch (error) {
      return { error: kSettings + " in it is not JSON" };
    }
  }
  const bitmaps = new Map();
  for (const [name, data] of Object.entries(files)) {
    if (name !== texts[0] && name !== kSettings) bitmaps.set(name, data);
  }
  return {
    sketch: {
      name: texts[0].replace(/\.txt$/i, ""),
      text: strFromU8(files[texts[0]]),
      seed,
      bitmaps,
    },
  };
}

window.vortapixSketchZip = { pack, unpack, kMaxTotalBytes };
