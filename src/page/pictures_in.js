// A picture (PNG, JPEG or GIF) made into a bitmap in the studio, by the
// rules of the picture recipes of the instruction file's documentation:
// fitted into the 320x200 screen, centred, with what is outside the picture
// as background; then either 1 bit (grey, turned over for a light
// background, set where it is above the threshold) or 16 colours (each pixel
// the nearest of the bitmaps' fixed colours, the picture turned over first
// for a light background; black is background). The bitmap is shown as the
// threshold moves, and kept as a BMP made by the tool's own writer.
//
//   window.vortapixPictures({runner, keep(name, bytes), notice(text)})
// gives open(file), which shows the picture's bitmap for the user to keep.
"use strict";

window.vortapixPictures = function (options) {
  const $ = (id) => document.getElementById(id);
  const W = 320;
  const H = 200;
  const kMaxPictureBytes = 64 << 20;
  const palette = options.runner.palette();
  let picture = null; // {image, name}
  let pixels = null; // the bitmap's colour indices, W x H

  // The picture fitted into the screen and centred on `background`, as RGBA.
  function fitted(image, background) {
    const canvas = document.createElement("canvas");
    canvas.width = W;
    canvas.height = H;
    const context = canvas.getContext("2d");
    context.fillStyle = background;
    context.fillRect(0, 0, W, H);
    const scale = Math.min(W / image.width, H / image.height);
    const width = Math.max(1, Math.round(image.width * scale));
    const height = Math.max(1, Math.round(image.height * scale));
    const box = { x: Math.floor((W - width) / 2), y: Math.floor((H - height) / 2), width, height };
    context.drawImage(image, box.x, box.y, width, height);
    return { rgba: context.getImageData(0, 0, W, H).data, box };
  }

  const luma = (rgba, i) => 0.299 * rgba[i] + 0.587 * rgba[i + 1] + 0.114 * rgba[i + 2];

  function oneBit(image, light, threshold) {
    const { rgba } = fitted(image, light ? "#ffffff" : "#000000");
    const out = new Uint8Array(W * H);
    for (let p = 0; p < out.length; p++) {
      const grey = luma(rgba, 4 * p);
      out[p] = (light ? 255 - grey : grey) > (threshold * 255) / 100 ? 1 : 0;
    }
    return out;
  }

  function sixteen(image, light, colours) {
    const { rgba, box } = fitted(image, "#000000");
    const out = new Uint8Array(W * H);
    for (let y = box.y; y < box.y + box.height; y++) {
      for (let x = box.x; x < box.x + box.width; x++) {
        const i = 4 * (y * W + x);
        const rgb = [0, 1, 2].map((c) => (light ? 255 - rgba[i + c] : rgba[i + c]));
        let best = 0;
        let bestDistance = Infinity;
        colours.forEach((colour, index) => {
          const distance = colour.reduce((sum, value, c) => sum + (value - rgb[c]) ** 2, 0);
          if (distance < bestDistance) {
            best = index;
            bestDistance = distance;
          }
        });
        out[y * W + x] = best;
      }
    }
    return out;
  }

  async function redraw() {
    if (!picture) return;
    const bpp = Number($("studio-picture-kind").value);
    const light = $("studio-picture-background").value === "light";
    const threshold = Number($("studio-picture-threshold").value);
    $("studio-picture-threshold-value").value = threshold + "%";
    $("studio-picture-threshold").disabled = bpp !== 1;
    const colours = await palette;
    pixels =
      bpp === 1 ? oneBit(picture.image, light, threshold) : sixteen(picture.image, light, colours);
    const view = $("studio-picture-view");
    const context = view.getContext("2d");
    const image = context.createImageData(W, H);
    let set = 0;
    pixels.forEach((index, p) => {
      const colour = bpp === 1 ? (index ? [255, 255, 255] : [0, 0, 0]) : colours[index];
      image.data.set([...colour, 255], 4 * p);
      if (index) set++;
    });
    context.putImageData(image, 0, 0);
    $("studio-picture-count").value = set + " set pixels";
  }

  function close() {
    $("studio-picture").hidden = true;
    if (picture) picture.image.close();
    picture = null;
  }

  // The name of the BMP: the picture's, with the characters of a plain
  // file name alone.
  const bitmapName = (name) =>
    (name.replace(/\.[^.]*$/, "").replace(/[^A-Za-z0-9_-]/g, "_") || "picture") + ".bmp";

  async function open(file) {
    if (file.size > kMaxPictureBytes) {
      options.notice(file.name + " was not opened: a picture of more than 64 MiB");
      return;
    }
    let image;
    try {
      image = await createImageBitmap(file);
    } catch (error) {
      options.notice(file.name + " was not opened: it is no picture the browser can read");
      return;
    }
    if (picture) picture.image.close();
    picture = { image };
    $("studio-picture-name").value = bitmapName(file.name);
    $("studio-picture").hidden = false;
    await redraw();
    $("studio-picture-threshold").focus();
  }

  async function keep() {
    if (!picture || !pixels) return;
    const bytes = await options.runner.bitmap(pixels, Number($("studio-picture-kind").value));
    if (!bytes) {
      options.notice("the bitmap could not be made");
      return;
    }
    const name = bitmapName($("studio-picture-name").value);
    close();
    options.keep(name, bytes);
  }

  for (const id of [
    "studio-picture-kind",
    "studio-picture-background",
    "studio-picture-threshold",
  ]) {
    $(id).addEventListener("input", redraw);
  }
  $("studio-picture-keep").addEventListener("click", keep);
  $("studio-picture-cancel").addEventListener("click", close);
  $("studio-picture-open").addEventListener("change", () => {
    const file = $("studio-picture-open").files[0];
    $("studio-picture-open").value = "";
    if (file) open(file);
  });

  return { open, isPicture: (file) => /^image\/(png|jpeg|gif)$/.test(file.type) };
};
