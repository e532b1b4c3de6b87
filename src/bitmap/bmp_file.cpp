// Uncompressed BMP files of 1 or 4 bits per pixel.
//
// All fields are little-endian; the headers are read and written field by field.
//
// BITMAPFILEHEADER, 14 bytes at offset 0:
//    0  2  bfType           "BM"
//    2  4  bfSize           file length (ignored on reading)
//    6  2  bfReserved1      0 (ignored)
//    8  2  bfReserved2      0 (ignored)
//   10  4  bfOffBits        offset of the pixel rows, never inside the
//                           headers (14 + biSize bytes)
// BITMAPINFOHEADER, 40 bytes at offset 14 (longer info headers are read as
// their first 40 bytes; bfOffBits skips the rest):
//   14  4  biSize           40 when written; at least 40 on reading (the
//                           12- and 16-byte OS/2 headers lay out other fields)
//   18  4  biWidth          signed, must not be negative
//   22  4  biHeight         signed, must not be negative (top-down rows refused)
//   26  2  biPlanes         1
//   28  2  biBitCount       1 or 4
//   30  4  biCompression    0 (uncompressed)
//   34  4  biSizeImage      height * linewidth when written (ignored)
//   38  4  biXPelsPerMeter  0 (ignored)
//   42  4  biYPelsPerMeter  0 (ignored)
//   46  4  biClrUsed        0 (ignored)
//   50  4  biClrImportant   0 (ignored)
// Palette at offset 54 when written: 1 << bpp RGBQUAD entries of blue, green,
// red, reserved. Pixels keep their stored indices whatever it says; reading
// keeps the entries the file holds (between the info header and bfOffBits)
// only to tell what colour an index showed in it (bmp_load_colour).
// Pixel rows at bfOffBits: linewidth bytes each, fill bytes included, bottom
// row of the picture first. Reading takes only regular files, and checks the
// claimed size against the limits in bmp16.h and the file's real length
// before anything is allocated.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "bmp16.h"
#include "file_handle.h"
#include "le.h"
#include "regular_file.h"
#include "utils.h"

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint16_t kSignatureBM = 0x4D42;  // the bytes 'B', 'M'

struct BITMAPFILEHEADER {
  uint16_t bfType;
  uint32_t bfSize;
  uint16_t bfReserved1;
  uint16_t bfReserved2;
  uint32_t bfOffBits;
};

struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};

struct RGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};

using FileHeaderBytes = std::array<uint8_t, kFileHeaderSize>;
using InfoHeaderBytes = std::array<uint8_t, kInfoHeaderSize>;

BITMAPFILEHEADER decode_file_header(const FileHeaderBytes& b) {
  return {.bfType = load_le16(&b[0]),
          .bfSize = load_le32(&b[2]),
          .bfReserved1 = load_le16(&b[6]),
          .bfReserved2 = load_le16(&b[8]),
          .bfOffBits = load_le32(&b[10])};
}

FileHeaderBytes encode_file_header(const BITMAPFILEHEADER& h) {
  FileHeaderBytes b{};
  store_le16(&b[0], h.bfType);
  store_le32(&b[2], h.bfSize);
  store_le16(&b[6], h.bfReserved1);
  store_le16(&b[8], h.bfReserved2);
  store_le32(&b[10], h.bfOffBits);
  return b;
}

BITMAPINFOHEADER decode_info_header(const InfoHeaderBytes& b) {
  return {.biSize = load_le32(&b[0]),
          .biWidth = load_le32s(&b[4]),
          .biHeight = load_le32s(&b[8]),
          .biPlanes = load_le16(&b[12]),
          .biBitCount = load_le16(&b[14]),
          .biCompression = load_le32(&b[16]),
          .biSizeImage = load_le32(&b[20]),
          .biXPelsPerMeter = load_le32s(&b[24]),
          .biYPelsPerMeter = load_le32s(&b[28]),
          .biClrUsed = load_le32(&b[32]),
          .biClrImportant = load_le32(&b[36])};
}

InfoHeaderBytes encode_info_header(const BITMAPINFOHEADER& h) {
  InfoHeaderBytes b{};
  store_le32(&b[0], h.biSize);
  store_le32(&b[4], static_cast<uint32_t>(h.biWidth));
  store_le32(&b[8], static_cast<uint32_t>(h.biHeight));
  store_le16(&b[12], h.biPlanes);
  store_le16(&b[14], h.biBitCount);
  store_le32(&b[16], h.biCompression);
  store_le32(&b[20], h.biSizeImage);
  store_le32(&b[24], static_cast<uint32_t>(h.biXPelsPerMeter));
  store_le32(&b[28], static_cast<uint32_t>(h.biYPelsPerMeter));
  store_le32(&b[32], h.biClrUsed);
  store_le32(&b[36], h.biClrImportant);
  return b;
}

// The reason of the last failed load, per thread like errno.
struct LoadFailure {
  int code = BMP_OK;
  std::array<char, 160> text{};
};
thread_local LoadFailure last_failure;

// The palette of the last file that loaded, as far as the file holds one.
struct LoadedPalette {
  std::array<BMP_COLOUR, 16> colours{};
  uint32_t count = 0;
};
thread_local LoadedPalette last_palette;

// Records why the load fails; always null, so that a caller can return it.
// The format is always one of this file's own texts.
[[gnu::format(printf, 2, 3)]] std::nullptr_t refuse(int code, const char* format, ...) {
  last_failure.code = code;
  va_list args;
  va_start(args, format);
  std::vsnprintf(last_failure.text.data(), last_failure.text.size(), format, args);
  va_end(args);
  return nullptr;
}

std::nullptr_t refuse_with_errno(int code, int error) {
  return refuse(code, "%s", std::strerror(error));
}

// Pictures of other formats, recognised by their first bytes to name them in
// the refusal.
struct Signature {
  std::string_view bytes;
  const char* format;
};
constexpr std::array<Signature, 4> kOtherFormats = {{
    {std::string_view("\x89PNG\r\n\x1a\n", 8), "a PNG picture"},
    {std::string_view("\xFF\xD8\xFF", 3), "a JPEG picture"},
    {std::string_view("GIF87a", 6), "a GIF picture"},
    {std::string_view("GIF89a", 6), "a GIF picture"},
}};

std::nullptr_t refuse_signature(const uint8_t* start, std::size_t length) {
  if (length == 0) return refuse(BMP_NOT_BMP, "is empty, not a BMP file");
  const std::string_view head(reinterpret_cast<const char*>(start), length);
  for (const Signature& s : kOtherFormats) {
    if (head.starts_with(s.bytes)) return refuse(BMP_NOT_BMP, "is %s, not a BMP file", s.format);
  }
  return refuse(BMP_NOT_BMP, "is not a BMP file");
}

// The info header's own length decides whether its first 40 bytes are the
// fields this file reads: every Windows header is at least that long.
bool known_info_header(uint32_t size) {
  if (size >= kInfoHeaderSize) return true;
  if (size == 12 || size == 16) {
    refuse(BMP_OLD_HEADER, "has an OS/2 header of %u bytes, where 40 or more are read", size);
  } else {
    refuse(BMP_OLD_HEADER, "has an info header of %u bytes, where 40 or more are read", size);
  }
  return false;
}

const char* compression_name(uint32_t compression) {
  switch (compression) {
    case 1:
      return "RLE8";
    case 2:
      return "RLE4";
    case 3:
      return "bit fields";
    case 4:
      return "JPEG";
    case 5:
      return "PNG";
    case 6:
      return "alpha bit fields";
    default:
      return "of an unknown kind";
  }
}

// The allow-list of headers, tested in this order: planes, depth,
// compression, row order; a negative width has no meaning and is refused too.
// A compressed file of another depth is named as compressed, which is what
// its maker can change.
bool supported(const BITMAPINFOHEADER& info) {
  if (info.biPlanes != 1) {
    refuse(BMP_PLANES, "has %u planes, where 1 is read", info.biPlanes);
  } else if ((info.biBitCount != 4 && info.biBitCount != 1) && info.biCompression != 0) {
    refuse(BMP_COMPRESSED,
           "is compressed (%s) at %u bits per pixel, where uncompressed files of 1 or 4 are read",
           compression_name(info.biCompression), info.biBitCount);
  } else if (info.biBitCount != 4 && info.biBitCount != 1) {
    refuse(BMP_DEPTH, "has %u bits per pixel, where 1 or 4 are read", info.biBitCount);
  } else if (info.biCompression != 0) {
    refuse(BMP_COMPRESSED, "is compressed (%s), where only uncompressed files are read",
           compression_name(info.biCompression));
  } else if (info.biHeight < 0) {
    refuse(BMP_TOP_DOWN, "is stored top-down, where only bottom-up files are read");
  } else if (info.biWidth < 0) {
    refuse(BMP_NEGATIVE_WIDTH, "has a negative width (%d)", static_cast<int>(info.biWidth));
  } else {
    return true;
  }
  return false;
}

// The claimed size must stay within the limits, and the rows the file does
// not hold within kBmpMaxMissingBytes, so that no small file makes the loader
// allocate much more than it reads. The products cannot overflow 64 bits.
bool plausible_size(const BITMAPINFOHEADER& info, uint32_t offbits, uint64_t file_size) {
  const auto width = static_cast<uint32_t>(info.biWidth);
  const auto height = static_cast<uint32_t>(info.biHeight);
  if (width > kBmpMaxSide || height > kBmpMaxSide || uint64_t{width} * height > kBmpMaxPixels) {
    refuse(BMP_TOO_LARGE, "claims %u x %u pixels, beyond the limit of %u a side and %u in all",
           width, height, kBmpMaxSide, kBmpMaxPixels);
    return false;
  }
  const uint64_t linewidth = ((uint64_t{width} * info.biBitCount + 31) >> 3) & ~uint64_t{3};
  const uint64_t claimed = linewidth * height;
  const uint64_t held = file_size > offbits ? file_size - offbits : 0;
  if (claimed > held + kBmpMaxMissingBytes) {
    refuse(BMP_PIXELS_MISSING, "claims %u x %u pixels but holds only %llu of their %llu bytes",
           width, height, static_cast<unsigned long long>(held),
           static_cast<unsigned long long>(claimed));
    return false;
  }
  return true;
}

// The pixel rows cannot begin inside the headers before them: a file whose
// offset says so is damaged, and reading it would take header bytes for
// pixels. A longer info header counts whole.
bool pixels_after_headers(const BITMAPFILEHEADER& file_header, const BITMAPINFOHEADER& info) {
  const uint64_t headers = uint64_t{kFileHeaderSize} + info.biSize;
  if (file_header.bfOffBits >= headers) return true;
  refuse(BMP_PIXELS_IN_HEADERS, "puts its pixels at byte %u, inside its %llu bytes of headers",
         file_header.bfOffBits, static_cast<unsigned long long>(headers));
  return false;
}

// Reads size bytes; a short count is the end of the file unless the stream
// reports an error, which is recorded.
std::size_t read_some(void* data, std::size_t size, FILE* f) {
  const std::size_t got = std::fread(data, 1, size, f);
  if (got < size && std::ferror(f)) refuse_with_errno(BMP_READ_ERROR, errno);
  return got;
}

std::nullptr_t refuse_open(const RegularFile& opened) {
  if (opened.error != 0) return refuse_with_errno(BMP_CANNOT_OPEN, opened.error);
  return refuse(BMP_NOT_REGULAR, "is %s, not a regular file", describe_kind(opened.kind));
}

// Both headers, or false with the reason recorded.
bool read_headers(FILE* f, BITMAPFILEHEADER& file_header, BITMAPINFOHEADER& info) {
  FileHeaderBytes file_bytes{};
  const std::size_t got = read_some(file_bytes.data(), file_bytes.size(), f);
  if (std::ferror(f)) return false;
  if (got < 2 || load_le16(file_bytes.data()) != kSignatureBM) {
    refuse_signature(file_bytes.data(), got);
    return false;
  }
  InfoHeaderBytes info_bytes{};
  const std::size_t info_got =
      got < file_bytes.size() ? 0 : read_some(info_bytes.data(), info_bytes.size(), f);
  if (std::ferror(f)) return false;
  if (info_got >= 4 && !known_info_header(load_le32(info_bytes.data()))) return false;
  if (info_got < info_bytes.size()) {
    refuse(BMP_HEADER_CUT, "ends inside its headers, after %zu of %u bytes", got + info_got,
           kFileHeaderSize + kInfoHeaderSize);
    return false;
  }
  file_header = decode_file_header(file_bytes);
  info = decode_info_header(info_bytes);
  return true;
}

// The palette entries between the info header and the rows, at most one for
// each index of the depth. A palette that cannot be read is simply not known.
LoadedPalette read_palette(FILE* f, const BITMAPINFOHEADER& info, uint32_t offbits) {
  LoadedPalette palette;
  const uint64_t start = uint64_t{kFileHeaderSize} + info.biSize;
  if (offbits <= start || std::fseek(f, static_cast<long>(start), SEEK_SET) != 0) return palette;
  const uint64_t room = (offbits - start) / 4;
  const auto wanted = static_cast<uint32_t>(std::min<uint64_t>(room, 1u << info.biBitCount));
  std::array<uint8_t, 4 * 16> bytes{};
  const std::size_t got = std::fread(bytes.data(), 4, wanted, f);
  std::clearerr(f);
  for (std::size_t i = 0; i < got; ++i)
    palette.colours[i] = {.red = bytes[4 * i + 2], .green = bytes[4 * i + 1], .blue = bytes[4 * i]};
  palette.count = static_cast<uint32_t>(got);
  return palette;
}

// Reads the rows bottom-up. A file that ends early leaves the rows nearest
// the top at zero. Rows of width 0 hold nothing, however many a header claims.
bool read_rows(FILE* f, uint32_t offbits, BITMAP16* bmp) {
  if (std::fseek(f, static_cast<long>(offbits), SEEK_SET) != 0) {
    refuse_with_errno(BMP_READ_ERROR, errno);
    return false;
  }
  for (uint32_t y = bmp->linewidth > 0 ? bmp->height : 0; y-- > 0;) {
    if (read_some(bmp->lines[y], bmp->linewidth, f) != bmp->linewidth) break;
  }
  return !std::ferror(f);
}

constexpr std::array<RGBQUAD, 2> kMonoPalette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};

constexpr RGBQUAD quad_of(BMP_COLOUR c) {
  return {.rgbBlue = c.blue, .rgbGreen = c.green, .rgbRed = c.red, .rgbReserved = 0};
}

// The palette of the depth as file bytes; only the first 4 << bpp are used.
std::array<uint8_t, 4 * 16> palette_bytes(uint32_t bpp) {
  std::array<uint8_t, 4 * 16> bytes{};
  for (uint32_t i = 0; i < (1u << bpp); ++i) {
    const RGBQUAD entry = bpp == 1 ? kMonoPalette[i] : quad_of(bmp_palette[i]);
    bytes[4 * i] = entry.rgbBlue;
    bytes[4 * i + 1] = entry.rgbGreen;
    bytes[4 * i + 2] = entry.rgbRed;
    bytes[4 * i + 3] = entry.rgbReserved;
  }
  return bytes;
}

bool write_all(const void* data, std::size_t size, FILE* f) {
  return std::fwrite(data, 1, size, f) == size;
}

bool write_bitmap(const BITMAP16* bmp, FILE* f) {
  const uint32_t palette_size = 4u << bmp->bpp;
  const uint32_t offbits = kFileHeaderSize + kInfoHeaderSize + palette_size;
  const uint32_t image_size = bmp->height * bmp->linewidth;

  const BITMAPFILEHEADER file_header{.bfType = kSignatureBM,
                                     .bfSize = offbits + image_size,
                                     .bfReserved1 = 0,
                                     .bfReserved2 = 0,
                                     .bfOffBits = offbits};
  const BITMAPINFOHEADER info_header{.biSize = kInfoHeaderSize,
                                     .biWidth = static_cast<int32_t>(bmp->width),
                                     .biHeight = static_cast<int32_t>(bmp->height),
                                     .biPlanes = 1,
                                     .biBitCount = static_cast<uint16_t>(bmp->bpp),
                                     .biCompression = 0,
                                     .biSizeImage = image_size,
                                     .biXPelsPerMeter = 0,
                                     .biYPelsPerMeter = 0,
                                     .biClrUsed = 0,
                                     .biClrImportant = 0};
  if (!write_all(encode_file_header(file_header).data(), kFileHeaderSize, f)) return false;
  if (!write_all(encode_info_header(info_header).data(), kInfoHeaderSize, f)) return false;
  if (!write_all(palette_bytes(bmp->bpp).data(), palette_size, f)) return false;
  for (uint32_t y = bmp->height; y-- > 0;) {
    if (!write_all(bmp->lines[y], bmp->linewidth, f)) return false;
  }
  return true;
}

}  // namespace

BITMAP16* bmp_load(const char* fname) {
  last_failure = LoadFailure{};
  last_palette = LoadedPalette{};
  const RegularFile opened = open_regular_file(fname);
  if (!opened.file) return refuse_open(opened);
  FILE* f = opened.file.get();

  BITMAPFILEHEADER file_header{};
  BITMAPINFOHEADER info{};
  if (!read_headers(f, file_header, info) || !supported(info) ||
      !pixels_after_headers(file_header, info) ||
      !plausible_size(info, file_header.bfOffBits, opened.size)) {
    return nullptr;
  }
  BitmapPtr bmp(bmp_create(info.biWidth, info.biHeight, info.biBitCount));
  if (!bmp) return refuse(BMP_OUT_OF_MEMORY, "out of memory");
  const LoadedPalette palette = read_palette(f, info, file_header.bfOffBits);
  if (!read_rows(f, file_header.bfOffBits, bmp.get())) return nullptr;
  last_palette = palette;
  return bmp.release();
}

int bmp_load_error() { return last_failure.code; }

bool bmp_load_colour(int index, BMP_COLOUR* colour) {
  if (index < 0 || static_cast<uint32_t>(index) >= last_palette.count) return false;
  *colour = last_palette.colours[static_cast<std::size_t>(index)];
  return true;
}

const char* bmp_load_reason() { return last_failure.text.data(); }

const char* bmp_load_action() {
  switch (last_failure.code) {
    case BMP_CANNOT_OPEN:
      return "open";
    case BMP_READ_ERROR:
      return "read";
    case BMP_OUT_OF_MEMORY:
      return "load";
    default:
      return nullptr;
  }
}

int bmp_save(const BITMAP16* bmp, const char* fname, int backup) {
  if (!bmp) return 0;
  FilePtr f(openfile(fname, "wb", backup));
  if (!f) return 0;
  const bool written = write_bitmap(bmp, f.get());
  // Closing flushes the last buffered bytes, so its result counts as a write.
  const bool closed = std::fclose(f.release()) == 0;
  return written && closed ? 1 : 0;
}
