// An animated GIF, as giflib writes it here: the header "GIF89a", the
// logical screen (320x200 enlarged) with a global colour map of 32 entries,
// the application extension "NETSCAPE2.0" that repeats it forever, then each
// frame as a graphic control extension (delay, disposal, transparent index)
// and one image, then the trailer.
#include "gif_file.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

static_assert(kNoTransparentColour == NO_TRANSPARENT_COLOR);

namespace {

int write_to_sink(GifFileType* gif, const GifByteType* data, int length) {
  auto* sink = static_cast<GifSink*>(gif->UserData);
  const auto size = static_cast<std::size_t>(length);
  if (!sink->out) {
    // An encoder of frames ahead keeps only its frames, not its own header
    // and trailer.
    if (!sink->keeping) return length;
    try {
      sink->frame.insert(sink->frame.end(), data, data + size);
    } catch (const std::bad_alloc&) {
      if (sink->error == 0) sink->error = ENOMEM;
      return 0;
    }
    sink->written += size;
    return length;
  }
  const std::size_t written = std::fwrite(data, 1, size, sink->out);
  sink->written += written;
  if (written != size && sink->error == 0) sink->error = errno != 0 ? errno : EIO;
  return static_cast<int>(written);
}

// The system's reason when a write failed, else giflib's own.
std::string gif_error(const GifSink& sink, int code) {
  return std::string("cannot write GIF: ") +
         (sink.error != 0 ? std::strerror(sink.error) : GifErrorString(code));
}

bool gif_failed(const GifFileType* gif, std::string& error) {
  error = gif_error(*static_cast<const GifSink*>(gif->UserData), gif->Error);
  return false;
}

// The application extension that asks viewers to repeat the animation
// forever (a repeat count of 0).
bool put_loop_forever(GifFileType* gif) {
  static constexpr char kApplication[] = "NETSCAPE2.0";
  static constexpr std::array<GifByteType, 3> kRepeatForever{1, 0, 0};
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof kApplication - 1, kApplication) == GIF_OK &&
         EGifPutExtensionBlock(gif, kRepeatForever.size(), kRepeatForever.data()) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
}

struct ColourMapDeleter {
  void operator()(ColorMapObject* map) const noexcept { GifFreeMapObject(map); }
};

// `count` screen pixels from `from`, each repeated `scale` times, into `out`.
uint8_t* enlarge(const uint8_t* from, int count, int scale, uint8_t* out) {
  for (int i = 0; i < count; ++i) {
    for (int copy = 0; copy < scale; ++copy) *out++ = from[i];
  }
  return out;
}

// The final size of a GIF of which `written` bytes are out, `first` of them
// the header and the first frame, and the trailer byte: the later frames
// still to come, of `runs_left` runs, at the bytes per run of the later
// frames so far (`runs_done`). The whole first screen is no guide to the
// changes that follow, so until a later frame is out, only what is written
// counts.
uint64_t projected_size(uint64_t written, uint64_t first, int64_t runs_done, int64_t runs_left) {
  const uint64_t known = written + 1;
  if (runs_done == 0) return known;
  const double per_run = static_cast<double>(written - first) / static_cast<double>(runs_done);
  return known + static_cast<uint64_t>(per_run * static_cast<double>(runs_left));
}

// Frames are encoded at the same time on up to this many threads: more gains
// little on animations of a hundred frames, and each costs a screen and an
// encoder's tables (about 100 KB).
constexpr unsigned kMaxEncoders = 6;

unsigned encoder_count() {
  return std::clamp(std::thread::hardware_concurrency(), 1U, kMaxEncoders);
}

// Runs job(0) to job(count - 1) at the same time, job 0 on this thread; a
// job that gets no thread of its own runs here too.
template <typename Job>
void run_together(std::size_t count, const Job& job) {
  std::vector<std::jthread> others;
  std::vector<std::size_t> left;
  others.reserve(count);
  left.reserve(count);
  for (std::size_t k = 1; k < count; ++k) {
    try {
      others.emplace_back(job, k);
    } catch (const std::system_error&) {
      left.push_back(k);
    }
  }
  job(0);
  for (const std::size_t k : left) job(k);
}

}  // namespace

void GifEncoder::Closer::operator()(GifFileType* gif) const noexcept {
  int ignored = 0;
  EGifCloseFile(gif, &ignored);
}

bool GifEncoder::start(const ColourMap& colours, int scale, std::string& error) {
  std::array<GifColorType, kGifColourMapSize> entries{};
  for (int i = 0; i < kGifColourMapSize; ++i)
    entries[i] = {colours[i].r, colours[i].g, colours[i].b};
  const std::unique_ptr<ColorMapObject, ColourMapDeleter> map(
      GifMakeMapObject(kGifColourMapSize, entries.data()));
  if (!map) {
    error = "cannot write GIF: out of memory";
    return false;
  }
  int code = 0;
  gif_.reset(EGifOpen(&sink_, write_to_sink, &code));
  if (!gif_) {
    error = std::string("cannot write GIF: ") + GifErrorString(code);
    return false;
  }
  scale_ = scale;
  row_.resize(static_cast<std::size_t>(kScreenWidth) * scale);
  EGifSetGifVersion(gif_.get(), true);
  if (EGifPutScreenDesc(gif_.get(), kScreenWidth * scale, kScreenHeight * scale, 8,
                        kBackgroundIndex, map.get()) != GIF_OK) {
    return gif_failed(gif_.get(), error);
  }
  return !sink_failed(error);
}

bool GifEncoder::sink_failed(std::string& error) const {
  if (sink_.error == ENOMEM) throw std::bad_alloc();
  if (sink_.error == 0) return false;
  error = gif_error(sink_, E_GIF_ERR_WRITE_FAILED);
  return true;
}

bool GifEncoder::put_frame(const Screen* shown, const Screen& screen, const FrameLayout& layout,
                           int delay, std::string& error) {
  const ScreenArea& area = layout.area;
  const GraphicsControlBlock timing{DISPOSE_DO_NOT, false, delay, layout.transparent};
  std::array<GifByteType, 4> control{};
  const auto control_size = static_cast<int>(EGifGCBToExtension(&timing, control.data()));
  GifFileType* gif = gif_.get();
  const int columns = area.right - area.left;
  const int width = columns * scale_;
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, control_size, control.data()) != GIF_OK ||
      EGifPutImageDesc(gif, area.left * scale_, area.top * scale_, width,
                       (area.bottom - area.top) * scale_, false, nullptr) != GIF_OK) {
    return gif_failed(gif, error);
  }
  std::array<uint8_t, kScreenWidth> stored{};
  for (int y = area.top; y < area.bottom; ++y) {
    const uint8_t* from = screen_row(screen, y) + area.left;
    if (layout.transparent != NO_TRANSPARENT_COLOR) {
      const uint8_t* was = screen_row(*shown, y) + area.left;
      for (int x = 0; x < columns; ++x) {
        stored[x] = was[x] == from[x] ? static_cast<uint8_t>(layout.transparent) : from[x];
      }
      from = stored.data();
    }
    enlarge(from, columns, scale_, row_.data());
    for (int copy = 0; copy < scale_; ++copy) {
      if (EGifPutLine(gif, row_.data(), width) != GIF_OK) {
        sink_failed(error);
        return gif_failed(gif, error);
      }
    }
  }
  // giflib ignores some short writes: the sink knows of every one.
  return !sink_failed(error);
}

bool GifFrameEncoder::open(const ColourMap& colours, int scale, std::string& error) {
  sink_ = GifSink{};
  return start(colours, scale, error);
}

bool GifFrameEncoder::encode(const Screen& shown, const Screen& screen, const FrameLayout& layout,
                             int delay, std::string& error) {
  // Only the frame's own bytes are kept, whichever way put_frame ends.
  struct Keeping {
    GifSink& sink;
    explicit Keeping(GifSink& s) : sink(s) { sink.keeping = true; }
    ~Keeping() { sink.keeping = false; }
  };
  sink_.frame.clear();
  const Keeping keeping(sink_);
  return put_frame(&shown, screen, layout, delay, error);
}

bool GifWriter::open(FILE* out, const ColourMap& colours, int scale, std::string& error) {
  sink_ = GifSink{};
  sink_.out = out;
  if (!start(colours, scale, error)) return false;
  if (!put_loop_forever(gif_.get())) return gif_failed(gif_.get(), error);
  return !sink_failed(error);
}

bool GifWriter::add_encoded(const GifFrameEncoder& encoder, std::string& error) {
  const std::vector<uint8_t>& bytes = encoder.frame();
  const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), sink_.out);
  sink_.written += written;
  if (written == bytes.size()) return true;
  if (sink_.error == 0) sink_.error = errno != 0 ? errno : EIO;
  error = gif_error(sink_, E_GIF_ERR_WRITE_FAILED);
  return false;
}

bool GifWriter::finish(std::string& error) {
  int code = 0;
  if (EGifCloseFile(gif_.release(), &code) != GIF_OK) {
    error = gif_error(sink_, code);
    return false;
  }
  return !sink_failed(error);
}

bool write_animation(FILE* out, const MotionTables& tables, int used, const BITMAP16* background,
                     const PreviewSettings& settings, std::string& error,
                     const FrameWatch& after_frame) {
  const Screen base = background_screen(background);
  const auto draw = [&](int t, Screen& frame) {
    frame.pixels = base.pixels;
    draw_points(tables, used, t, frame, settings.entry_colours);
  };
  const GifPlan plan = plan_gif_frames(draw, settings.frames, settings.delay);
  const std::vector<GifFrame>& frames = plan.frames;
  int64_t runs_left = plan.later_runs;
  int64_t runs_done = 0;

  const ColourMap colours = picture_colours(settings);
  GifWriter gif;
  if (!gif.open(out, colours, settings.scale, error)) return false;
  // The frames after the first go in groups: the writer puts the first of a
  // group straight into the file while the encoders make the others.
  // screens[0] holds the frame written last, screens[k] the k-th of the group.
  const unsigned group = encoder_count();
  std::vector<Screen> screens(group + 1);
  std::vector<GifFrameEncoder> encoder(group - 1);
  for (GifFrameEncoder& e : encoder) {
    if (!e.open(colours, settings.scale, error)) return false;
  }
  std::vector<FrameLayout> layouts(group);
  std::vector<std::string> failures(group);
  std::vector<char> encoded(group);  // true, false, or:
  constexpr char kOutOfMemory = 2;

  draw(frames[0].frame, screens[0]);
  if (!gif.add_frame(nullptr, screens[0], frame_layout(nullptr, screens[0]), frames[0].delay,
                     error)) {
    return false;
  }
  const uint64_t first_bytes = gif.bytes_written();
  const auto report = [&](std::size_t i, std::string& why) {
    const int done = i + 1 < frames.size() ? frames[i + 1].frame : settings.frames;
    const uint64_t projected =
        projected_size(gif.bytes_written(), first_bytes, runs_done, runs_left);
    return !after_frame || after_frame(done, projected, why);
  };
  if (!report(0, error)) return false;

  for (std::size_t start = 1; start < frames.size(); start += group) {
    const std::size_t count = std::min<std::size_t>(group, frames.size() - start);
    for (std::size_t k = 0; k < count; ++k) draw(frames[start + k].frame, screens[k + 1]);
    run_together(count, [&](std::size_t k) {
      const Screen& shown = screens[k];
      const Screen& screen = screens[k + 1];
      const int delay = frames[start + k].delay;
      layouts[k] = frame_layout(&shown, screen);
      // An exception must not leave a thread: it is raised again below.
      try {
        encoded[k] = k == 0 ? gif.add_frame(&shown, screen, layouts[k], delay, failures[k])
                            : encoder[k - 1].encode(shown, screen, layouts[k], delay, failures[k]);
      } catch (const std::bad_alloc&) {
        encoded[k] = kOutOfMemory;
      }
    });
    for (std::size_t k = 0; k < count; ++k) {
      if (encoded[k] == kOutOfMemory) throw std::bad_alloc();
      if (!encoded[k] || (k > 0 && !gif.add_encoded(encoder[k - 1], failures[k]))) {
        error = failures[k];
        return false;
      }
      runs_done += layouts[k].runs;
      runs_left -= layouts[k].runs;
      if (!report(start + k, error)) return false;
    }
    std::swap(screens[0], screens[count]);
  }
  return gif.finish(error);
}
