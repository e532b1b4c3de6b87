// Writes one frame of a GIF, or a PNG, as a binary PPM (P6) of its RGB
// pixels, so that scripts without an image library can compare pictures:
//   picture_dump picture.gif FRAME out.ppm
//   picture_dump picture.png 0 out.ppm
// FRAME counts the frames of the animation as rendered at the default delay
// of 2 hundredths, a GIF frame of equal frames standing for all of them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "preview_test_support.h"

using namespace preview_test;

namespace {

bool write_ppm(const Picture& picture, const char* name) {
  FILE* out = std::fopen(name, "wb");
  if (!out) return false;
  std::fprintf(out, "P6\n%d %d\n255\n", picture.width, picture.height);
  for (const Rgb c : picture.pixels) {
    const unsigned char rgb[] = {c.r, c.g, c.b};
    std::fwrite(rgb, 1, sizeof rgb, out);
  }
  const bool written = !std::ferror(out);
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: picture_dump PICTURE FRAME OUT.ppm\n", stderr);
    return 2;
  }
  const std::string name = argv[1];
  const long frame = std::strtol(argv[2], nullptr, 10);
  Picture picture;
  if (name.ends_with(".png")) {
    picture = read_png(name);
  } else {
    const std::vector<Picture> frames = frame_by_frame(read_gif(name));
    if (frame < 0 || static_cast<std::size_t>(frame) >= frames.size()) {
      std::fprintf(stderr, "picture_dump: no frame %ld in %s\n", frame, argv[1]);
      return 1;
    }
    picture = frames[static_cast<std::size_t>(frame)];
  }
  if (picture.pixels.empty() || !write_ppm(picture, argv[3])) {
    std::fprintf(stderr, "picture_dump: cannot turn %s into %s\n", argv[1], argv[3]);
    return 1;
  }
  return 0;
}
