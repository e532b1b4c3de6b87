// The animated GIF of what the player shows, as vortapix-preview writes it.
// The studio's module plans and lays out its frames with the preview's own
// code (studio_main.cpp: gif-frames); here they are only enlarged and
// encoded, by omggif. Bundled into the page with the editor; studio.js uses
//   window.vortapixGif.fromFrames(bytes, scale)
// with the bytes that the gif-frames command wrote. Its frames are the
// preview's, frame for frame: the same
// rectangles, delays, transparent colours and "do not dispose", over the same
// colour map. omggif's LZW codes are those of the preview's giflib, and the
// two fields in which the encoders differ are written as the preview writes
// them, so that the GIF is the preview's byte for byte.
import omggif from "omggif";

const kWidth = 320;
const kHeight = 200;
const kGifColours = 32;
const kBackgroundIndex = 16; // the screen's background, as the preview gives it
const kDoNotDispose = 1;
// The logical screen's packed byte: a global colour map of 32 entries, and
// a colour resolution of 8 bits, which giflib writes and omggif leaves 1.
const kScreenFieldsAt = 10;
const kScreenFields = 0x80 | (7 << 4) | 4;
// A graphic control extension starts 0x21 0xf9 4; its transparent colour
// index follows the packed byte and the delay. Without a transparent colour
// giflib writes 255 there, omggif 0.
const kTransparentIndexAt = 6;
const kNoTransparentIndex = 255;

// Reads the module's little-endian fields in order; a short input throws.
function fieldReader(bytes) {
  let at = 0;
  const take = (count) => {
    if (at + count > bytes.length) throw new Error("the studio's frames end early");
    const part = bytes.subarray(at, at + count);
    at += count;
    return part;
  };
  return {
    take,
    byte: () => take(1)[0],
    u16() {
      const [low, high] = take(2);
      return low | (high << 8);
    },
    get left() {
      return bytes.length - at;
    },
  };
}

// `columns` x `rows` colour indices, each repeated `scale` times both ways.
function enlarge(pixels, columns, rows, scale) {
  if (scale === 1) return pixels;
  const width = columns * scale;
  const out = new Uint8Array(width * rows * scale);
  for (let y = 0; y < rows; y++) {
    const row = out.subarray(y * scale * width, (y * scale + 1) * width);
    for (let x = 0; x < columns; x++) row.fill(pixels[y * columns + x], x * scale, (x + 1) * scale);
    for (let copy = 1; copy < scale; copy++)
      out.copyWithin((y * scale + copy) * width, y * scale * width, (y * scale + 1) * width);
  }
  return out;
}

// The GIF of the frames that the module's gif-frames command wrote
// (studio_main.cpp describes them), the screen enlarged `scale` times.
function fromFrames(bytes, scale) {
  const read = fieldReader(bytes);
  const map = read.take(3 * kGifColours);
  const palette = [];
  for (let i = 0; i < kGifColours; i++) {
    palette.push((map[3 * i] << 16) | (map[3 * i + 1] << 8) | map[3 * i + 2]);
  }
  const count = read.u16();
  let buffer = new Uint8Array(1 << 20);
  const gif = new omggif.GifWriter(buffer, kWidth * scale, kHeight * scale, {
    palette,
    loop: 0,
    background: kBackgroundIndex,
  });
  buffer[kScreenFieldsAt] = kScreenFields;
  for (let k = 0; k < count; k++) {
    const delay = read.u16();
    const hasTransparent = read.byte() === 1;
    const transparentIndex = read.byte();
    const transparent = hasTransparent ? transparentIndex : undefined;
    const [left, top, right, bottom] = [read.u16(), read.u16(), read.u16(), read.u16()];
    const columns = right - left;
    const rows = bottom - top;
    if (columns <= 0 || rows <= 0 || right > kWidth || bottom > kHeight) {
      throw new Error("the studio's frame " + k + " has no rectangle on the screen");
    }
    const pixels = enlarge(read.take(columns * rows), columns, rows, scale);
    // At most 12 bits a pixel, and a length byte for every 255 bytes.
    const room = gif.getOutputBufferPosition() + 2 * pixels.length + 1024;
    if (room > buffer.length) {
      const larger = new Uint8Array(Math.max(room, 2 * buffer.length));
      larger.set(buffer.subarray(0, gif.getOutputBufferPosition()));
      buffer = larger;
      gif.setOutputBuffer(buffer);
    }
    const control = gif.getOutputBufferPosition();
    gif.addFrame(left * scale, top * scale, columns * scale, rows * scale, pixels, {
      delay,
      disposal: kDoNotDispose,
      transparent,
    });
    if (transparent === undefined) buffer[control + kTransparentIndexAt] = kNoTransparentIndex;
  }
  if (read.left !== 0) throw new Error("the studio's frames run on past their end");
  return buffer.slice(0, gif.end());
}

window.vortapixGif = { fromFrames };
