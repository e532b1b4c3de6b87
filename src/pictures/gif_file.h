// The animated GIF of the points in motion, and the giflib encoders it is
// made with. The writer writes to an open stream and leaves closing it (and
// checking its error flag) to the caller.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gif_frames.h"
#include "motion_tables.h"
#include "preview_settings.h"
#include "render.h"

struct GifFileType;

// Where a GIF's bytes go, and how many went there: the file, or the frame
// that an encoder of frames ahead is making, which the sink owns, so that
// nothing that giflib writes can outlive it.
struct GifSink {
  FILE* out = nullptr;
  bool keeping = false;  // without a file: the bytes written now belong to `frame`
  std::vector<uint8_t> frame;
  uint64_t written = 0;
  int error = 0;  // errno of the first failed write: giflib keeps only "write failed"
};

// One giflib encoder of the frames of an animated GIF, every screen
// enlarged `scale` times. Each frame is drawn over the one before (disposal
// "do not dispose"), so that a viewer composes exactly the screens given.
//
// Ownership: the encoder owns giflib's file (gif_) and the sink that giflib
// writes to (sink_, with any bytes kept in memory). gif_ is declared after
// sink_, so it is closed first, whichever way the encoder ends: the trailer
// that closing writes always reaches a live sink.
class GifEncoder {
 public:
  GifEncoder() = default;
  GifEncoder(const GifEncoder&) = delete;  // giflib holds the address of sink_
  GifEncoder& operator=(const GifEncoder&) = delete;

 protected:
  struct Closer {
    void operator()(GifFileType* gif) const noexcept;
  };
  // Starts giflib's file with the header, the screen and the colour map.
  bool start(const ColourMap& colours, int scale, std::string& error);
  // Puts the frame of `layout` that shows `screen` for `delay` hundredths of
  // a second over `shown` (nothing for the first frame). A write that failed
  // fails it, though giflib may have let it pass; std::bad_alloc when the
  // sink found no memory for the bytes.
  bool put_frame(const Screen* shown, const Screen& screen, const FrameLayout& layout, int delay,
                 std::string& error);
  // False, with the message, when a write into the sink has failed.
  bool sink_failed(std::string& error) const;

  GifSink sink_;
  std::unique_ptr<GifFileType, Closer> gif_;
  int scale_ = 1;
  std::vector<uint8_t> row_;
};

// Encodes frames into memory, apart from the file, so that several can be
// encoded at the same time. Each frame's bytes stand alone and stay in the
// encoder until its next frame, to be written by GifWriter::add_encoded in
// their turn.
class GifFrameEncoder : public GifEncoder {
 public:
  bool open(const ColourMap& colours, int scale, std::string& error);
  // Makes the frame of `layout` that shows `screen` for `delay` hundredths of
  // a second over `shown`.
  bool encode(const Screen& shown, const Screen& screen, const FrameLayout& layout, int delay,
              std::string& error);
  // The bytes of the frame encoded last.
  const std::vector<uint8_t>& frame() const { return sink_.frame; }
};

// An animated GIF written frame by frame, looping forever.
class GifWriter : public GifEncoder {
 public:
  // False, with a message in `error`, when the GIF cannot be started.
  bool open(FILE* out, const ColourMap& colours, int scale, std::string& error);
  // Appends the frame of `layout` that shows `screen` for `delay` hundredths
  // of a second over `shown` (nothing for the first frame).
  bool add_frame(const Screen* shown, const Screen& screen, const FrameLayout& layout, int delay,
                 std::string& error) {
    return put_frame(shown, screen, layout, delay, error);
  }
  // Appends the frame that `encoder`, of the same colours and scale, made last.
  bool add_encoded(const GifFrameEncoder& encoder, std::string& error);
  // Ends the GIF; after a failure of any step the output is incomplete.
  bool finish(std::string& error);
  // The bytes of the file so far.
  uint64_t bytes_written() const { return sink_.written; }
};

// Told after each frame of an animation how many of its frames are written
// and how large the whole file is projected to be (never less than what is
// written); returning false, with a message in `error`, stops it.
using FrameWatch = std::function<bool(int frames, uint64_t projected_bytes, std::string& error)>;

// The first `used` entries in motion over `settings.frames` frames, frame t
// showing every point at its start plus t deltas, on the background bitmap
// or the background colour. A run of equal frames is one frame shown for
// their whole time, as long as the delay field holds it and the delay is
// long enough (2 hundredths) for viewers to keep it.
bool write_animation(FILE* out, const MotionTables& tables, int used, const BITMAP16* background,
                     const PreviewSettings& settings, std::string& error,
                     const FrameWatch& after_frame = nullptr);
