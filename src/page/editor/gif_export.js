// The animated GIF of what the player shows, in the page: the player's
// frames (the preview's own, pixel for pixel) enlarged as the preview
// enlarges them, encoded by gifenc. Bundled into the page with the editor;
// studio.js uses
//   window.vortapixGif.encode({frames, width, height, scale, delay, palette, frameAt}, onProgress)
// with `delay` in hundredths of a second, `palette` [[r, g, b], ...] and
// frameAt(t) frame t's colour indices, width x height; it gives the GIF's
// bytes, taking a pause every few frames so that the page stays responsive.
import { GIFEncoder } from "gifenc";

const kFramesBetweenPauses = 4;

// `count` indices from `from`, each repeated `scale` times, into `out`.
function enlargeRow(from, start, count, scale, out, at) {
  for (let i = 0; i < count; i++) {
    const index = from[start + i];
    for (let copy = 0; copy < scale; copy++) out[at++] = index;
  }
  return at;
}

function enlarge(indices, width, height, scale) {
  if (scale === 1) return indices;
  const wide = width * scale;
  const out = new Uint8Array(wide * height * scale);
  let at = 0;
  for (let y = 0; y < height; y++) {
    const rowStart = at;
    at = enlargeRow(indices, y * width, width, scale, out, at);
    for (let copy = 1; copy < scale; copy++) {
      out.copyWithin(at, rowStart, rowStart + wide);
      at += wide;
    }
  }
  return out;
}

async function encode(movie, onProgress = () => {}) {
  const gif = GIFEncoder();
  const palette = movie.palette.slice(0, 256);
  for (let t = 0; t < movie.frames; t++) {
    const pixels = enlarge(movie.frameAt(t), movie.width, movie.height, movie.scale);
    gif.writeFrame(pixels, movie.width * movie.scale, movie.height * movie.scale, {
      palette: t === 0 ? palette : undefined,
      delay: movie.delay * 10,
      repeat: 0,
    });
    if (t % kFramesBetweenPauses === kFramesBetweenPauses - 1) {
      onProgress(t + 1, movie.frames);
      await new Promise((resume) => setTimeout(resume, 0));
    }
  }
  gif.finish();
  return gif.bytes();
}

window.vortapixGif = { encode };
