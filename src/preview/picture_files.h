// Writing pictures and text: an animated GIF of screens, a still PNG and the
// tables as CSV. Every writer writes to an open stream and leaves closing it
// (and checking its error flag) to the caller.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "motion_tables.h"
#include "point_sets.h"
#include "render.h"

struct GifFileType;

// Where a GIF's bytes go, and how many went there.
struct GifSink {
  FILE* out = nullptr;
  uint64_t written = 0;
  int error = 0;  // errno of the first failed write: giflib keeps only "write failed"
};

// An animated GIF written frame by frame, each frame a whole screen enlarged
// `scale` times, looping forever.
class GifWriter {
 public:
  GifWriter() = default;
  GifWriter(const GifWriter&) = delete;  // giflib holds the address of sink_
  GifWriter& operator=(const GifWriter&) = delete;

  // False, with a message in `error`, when the GIF cannot be started.
  bool open(FILE* out, const ColourMap& colours, int scale, std::string& error);
  // Appends `screen` shown for `delay` hundredths of a second.
  bool add_frame(const Screen& screen, int delay, std::string& error);
  // Ends the GIF; after a failure of any step the output is incomplete.
  bool finish(std::string& error);
  // The bytes of the file so far.
  uint64_t bytes_written() const { return sink_.written; }

 private:
  struct Closer {
    void operator()(GifFileType* gif) const noexcept;
  };
  GifSink sink_;
  std::unique_ptr<GifFileType, Closer> gif_;
  int scale_ = 1;
  std::vector<uint8_t> row_;
};

// What the pictures look like; the defaults are the program's.
struct PreviewSettings {
  int frames = 100;  // frames of the animation
  int delay = 2;     // hundredths of a second per frame
  int scale = 2;     // enlargement of the 320x200 screen
  int trail = 8;     // frames of motion that the still's trails show
  Rgb point{255, 255, 255};
  Rgb background{0, 0, 0};
  EntryColours entry_colours;  // the point sets' colours, when they are told apart
};

// Told after each frame of an animation how many frames and bytes are
// written so far; returning false, with a message in `error`, stops it.
using FrameWatch = std::function<bool(int frames, uint64_t bytes, std::string& error)>;

// The first `used` entries in motion over `settings.frames` frames, frame t
// showing every point at its start plus t deltas, on the background bitmap
// or the background colour.
bool write_animation(FILE* out, const MotionTables& tables, int used, const BITMAP16* background,
                     const PreviewSettings& settings, std::string& error,
                     const FrameWatch& after_frame = nullptr);

// The start positions of the first `used` entries with their trails.
bool write_still(FILE* out, const MotionTables& tables, int used, const BITMAP16* background,
                 const PreviewSettings& settings, std::string& error);

// The screen enlarged `scale` times as an indexed-colour PNG, its palette the
// colour map up to the trail colour, or up to the highest index drawn.
bool write_png(FILE* out, const Screen& screen, const ColourMap& colours, int scale,
               std::string& error);

// The first `used` entries as CSV: a header line, then one line per entry
// with its position and delta in pixels and in raw 1/128-pixel units. With
// `sets`, two more columns give each entry's set and the set's instruction
// line, both empty for an entry that no set covers.
void write_csv(FILE* out, const MotionTables& tables, int used, const PointSets* sets = nullptr);

// `raw` 1/128-pixel units in pixels, exactly: at most seven decimals, no
// trailing zeros ("-1.5", "0.0078125", "3").
std::string in_pixels(int32_t raw);
