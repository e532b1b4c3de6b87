// The preview's output under attack and accident: ending signals in the middle
// of a render, file size limits, renders too large for the disk, progress on
// a terminal, and standard output errors. The built program runs in a scratch
// folder that is compared whole before and after.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

#include "bmp16.h"
#include "folder_snapshot.h"
#include "preview_run.h"

using namespace preview_test;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class PreviewAttack : public PreviewRun {
 protected:
  void SetUp() override {
    // Slow points all over the screen, each at its own fraction of a pixel,
    // so that some step to the next pixel in every frame: no frame repeats.
    std::vector<Entry> entries;
    for (int k = 0; k < 3999; ++k) {
      entries.push_back(
          {static_cast<uint16_t>(k % 320 * 128 + k * 37 % 128), static_cast<int16_t>(k % 3 - 1),
           static_cast<uint16_t>(k % 200 * 128 + k * 53 % 128), static_cast<int16_t>(k % 5 - 2)});
    }
    table(entries, "t.msc");
  }

  // A background of random colours: the worst case for the GIF's compression.
  void noise(const std::string& name) {
    BITMAP16* bmp = bmp_create(320, 200, 4);
    ASSERT_NE(bmp, nullptr);
    uint32_t state = 12345;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        state = state * 1103515245u + 12345u;
        bmp_putpixel(bmp, x, y, static_cast<int>(state >> 16) & 15);
      }
    }
    ASSERT_EQ(bmp_save(bmp, path(name).c_str(), 0), 1);
    bmp_free(bmp);
  }
};

// A render long enough to be caught in the middle.
const std::vector<std::string> kLongRender = {"-n", "10000", "-s", "8", "t.msc", "a.gif"};

TEST_F(PreviewAttack, AnEndingSignalInTheMiddleOfARenderLeavesNoTemporaryFile) {
  // SIGQUIT's default action dumps core; no core file may litter the folder.
  rlimit core{};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
  const rlimit no_core{0, core.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
  write_file(path("a.gif"), "the previous picture");
  const FolderSnapshot before = snapshot(dir_.path());
  bool first = true;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    RunOptions options;
    options.workdir = dir_.path().string();
    StartedProcess render(VORTAPIX_PREVIEW_EXE, kLongRender, options);
    const Clock::time_point start = Clock::now();
    while (!writes_temporary_in(render.pid(), dir_.path()) &&
           Clock::now() - start < std::chrono::seconds(30))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(writes_temporary_in(render.pid(), dir_.path())) << "the render started";
    // Once, past the second after which a terminal would show progress.
    if (first) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(::kill(render.pid(), sig), 0);
    const ProcessResult r = render.wait();
    EXPECT_EQ(r.signal, sig) << "ended by the signal, as without a handler";
    EXPECT_EQ(r.err, "") << "no progress when standard error is no terminal";
    EXPECT_EQ(snapshot(dir_.path()), before) << strsignal(sig);
    first = false;
  }
  ::setrlimit(RLIMIT_CORE, &core);
}

TEST_F(PreviewAttack, OnATerminalALongRenderShowsProgress) {
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const int far_end = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(far_end, 0);
  RunOptions options;
  options.workdir = dir_.path().string();
  options.stderr_fd = far_end;
  StartedProcess render(VORTAPIX_PREVIEW_EXE, kLongRender, options);
  ::close(far_end);
  std::string shown;
  const Clock::time_point start = Clock::now();
  while (shown.find(" of 10000") == std::string::npos &&
         Clock::now() - start < std::chrono::seconds(60)) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  ::kill(render.pid(), SIGINT);
  render.wait();
  ::close(terminal);
  EXPECT_NE(shown.find("\rframe "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" of 10000 ("), std::string::npos) << shown;
}

TEST_F(PreviewAttack, ARenderBeyondTheSizeLimitIsRefusedBeforeItFillsTheDisk) {
  noise("noise.bmp");
  const FolderSnapshot before = snapshot(dir_.path());
  const struct {
    std::vector<std::string> options;
    const char* limit;
  } cases[] = {
      {{"-n", "100", "-s", "8", "--max-size", "1"}, "more than the limit of 1 MB"},
      {{"-n", "10000", "-s", "8", "--max-size", "5"}, "more than the limit of 5 MB"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-B", path("noise.bmp"), path("t.msc"), path("x.gif")});
    const ProcessResult r = run(args);
    EXPECT_EQ(r.status, 1) << c.limit;
    EXPECT_NE(r.err.find("vortapix-preview: the animation would take about "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(c.limit), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--max-size"), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(dir_.path()), before);
  }
  // The limit only refuses what passes it.
  const ProcessResult allowed = run({"-n", "3", "-s", "4", "--max-size", "1", "-B",
                                     path("noise.bmp"), path("t.msc"), path("x.gif")});
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  // Points that soon leave the screen: a long render as small as its first
  // frames, not as their size times its length.
  std::vector<Entry> leaving;
  for (int k = 0; k < 3999; ++k) {
    leaving.push_back(point(k % 320, k % 200, (k % 9 - 4) * 256, (k % 7 - 3) * 256));
  }
  const ProcessResult long_and_small =
      run({"-n", "10000", "-s", "8", "--max-size", "10", "-B", path("noise.bmp"),
           table(leaving, "leaving.msc"), path("x.gif")});
  EXPECT_EQ(long_and_small.status, 0) << long_and_small.err;
  EXPECT_LT(fs::file_size(path("x.gif")), 10u << 20);
}

// The writer's message gives the system's reason, the PNG's too (libpng
// itself says only "Write Error").
TEST_F(PreviewAttack, AFileSizeLimitFailsTheWriteWithAMessage) {
  noise("noise.bmp");
  for (const char* picture : {"a.gif", "a.png"}) {
    SCOPED_TRACE(picture);
    write_file(path(picture), "the previous picture");
    const FolderSnapshot before = snapshot(dir_.path());
    RunOptions options;
    options.workdir = dir_.path().string();
    options.file_size_limit = 16 * 1024;
    const ProcessResult r =
        run({"-s", "8", "--background", "noise.bmp", "t.msc", picture}, options);
    EXPECT_EQ(r.signal, 0) << "not killed by SIGXFSZ";
    EXPECT_EQ(r.status, 1);
    const std::string kind = std::string(picture).ends_with(".gif") ? "GIF" : "PNG";
    EXPECT_EQ(r.err, "vortapix-preview: cannot write " + kind + ": File too large\n");
    EXPECT_EQ(snapshot(dir_.path()), before);
  }
}

TEST_F(PreviewAttack, StandardOutputThatCannotBeWrittenFailsTheRun) {
  RunOptions options;
  options.workdir = dir_.path().string();
  options.stdout_file = "/dev/full";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-n", "2", "t.msc", "a.csv"}, {"--help"}}) {
    const ProcessResult r = run(args, options);
    EXPECT_EQ(r.status, 1) << args.front();
    EXPECT_EQ(r.err, "vortapix-preview: cannot write standard output: No space left on device\n");
  }
}

// Without a standard output the summary cannot be printed: the run ends
// before the picture is written.
TEST_F(PreviewAttack, AClosedStandardOutputEndsTheRunBeforeThePictureIsWritten) {
  const FolderSnapshot before = snapshot(dir_.path());
  RunOptions options;
  options.workdir = dir_.path().string();
  options.stdout_closed = true;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-n", "2", "t.msc", "a.gif"}, {"--version"}}) {
    const ProcessResult r = run(args, options);
    EXPECT_EQ(r.status, 1) << args.front();
    EXPECT_EQ(r.err, "vortapix-preview: cannot write standard output: Bad file descriptor\n");
    EXPECT_EQ(snapshot(dir_.path()), before) << args.front();
  }
}

}  // namespace

// SIGKILL cannot be caught: whenever it comes, the output must be the old
// file or the whole new one, and no partial file may be left (a temporary
// file without a name dies with the process). The one instant that a
// temporary name exists, between naming a replacement and the rename that
// puts it in place, can leave the whole new output under that name; the next
// run in the folder removes it. Each program is killed at random moments
// over the length of a whole run of it.
struct KilledRun {
  const char* what;
  bool tool;  // vortapix, else vortapix-preview
  std::vector<std::string> args;
  const char* output;
};

void PrintTo(const KilledRun& run, std::ostream* out) { *out << run.what; }

std::vector<std::string> names_in(const FolderSnapshot& folder) {
  std::vector<std::string> names;
  for (const auto& entry : folder) names.push_back(entry.first);
  return names;
}

class KilledAnywhere : public PreviewAttack, public testing::WithParamInterface<KilledRun> {};

TEST_P(KilledAnywhere, LeavesTheOldOrTheNewOutputAndNothingElse) {
  const KilledRun& c = GetParam();
  for (const char* file : {"explode.txt", "ring.bmp"})
    fs::copy_file(fs::path(VORTAPIX_SOURCE_DIR) / "examples" / file, dir_.path() / file);
  noise("noise.bmp");
  RunOptions options;
  options.workdir = dir_.path().string();
  options.env = {{"SOURCE_DATE_EPOCH", "1"}};
  const std::string program = c.tool ? VORTAPIX_EXE : VORTAPIX_PREVIEW_EXE;

  const Clock::time_point start = Clock::now();
  ASSERT_EQ(StartedProcess(program, c.args, options).wait().status, 0);
  const auto whole_run = Clock::now() - start;
  const std::string made = read_file(path(c.output));
  // A table file, for the tool, which keeps a file of any other kind as a
  // backup.
  const std::string previous = c.tool ? read_file(path("t.msc")) : "the previous output";
  write_file(path(c.output), previous);
  const FolderSnapshot before = snapshot(dir_.path());

  std::mt19937 random(20261225);
  std::uniform_int_distribution<int64_t> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(whole_run).count() * 11 / 10);
  constexpr int kKills = 40;
  int caught_writing = 0;
  int named_when_killed = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    const auto after = std::chrono::microseconds(moment(random));
    SCOPED_TRACE(std::to_string(after.count()) + " us after the start");
    StartedProcess run(program, c.args, options);
    std::this_thread::sleep_for(after);
    caught_writing += writes_temporary_in(run.pid(), dir_.path()) ? 1 : 0;
    ::kill(run.pid(), SIGKILL);
    run.wait();
    FolderSnapshot now = snapshot(dir_.path());
    const std::string output = now[c.output];
    EXPECT_TRUE(output == previous || output == made)
        << "a whole output, " << output.size() << " bytes";
    now[c.output] = previous;
    for (const auto& [name, content] : now) {
      if (before.count(name)) continue;
      EXPECT_TRUE(name.starts_with(".vortapix-") && content == made)
          << name << " left, " << content.size() << " bytes";
      ++named_when_killed;
      now.erase(name);
      break;
    }
    EXPECT_EQ(names_in(now), names_in(before)) << "nothing else left";
    EXPECT_TRUE(now == before) << "no input changed";
    write_file(path(c.output), previous);
  }
  ASSERT_EQ(StartedProcess(program, c.args, options).wait().status, 0);
  FolderSnapshot after = snapshot(dir_.path());
  after[c.output] = previous;
  EXPECT_EQ(names_in(after), names_in(before)) << "the next run leaves nothing";
  // Not a condition of the test, which holds at any moment: how often a kill
  // came while the output was being written.
  std::cout << c.what << ": " << caught_writing << " of " << kKills
            << " kills while writing the output, " << named_when_killed
            << " with the whole new output under its temporary name\n";
}

INSTANTIATE_TEST_SUITE_P(
    EachWriter, KilledAnywhere,
    testing::Values(KilledRun{"tool", true, {"explode.txt", "out.msc"}, "out.msc"},
                    KilledRun{"C header", false, {"--all", "t.msc", "out.h"}, "out.h"},
                    KilledRun{
                        "GIF",
                        false,
                        {"-n", "200", "-s", "2", "--background", "noise.bmp", "t.msc", "a.gif"},
                        "a.gif"}),
    [](const testing::TestParamInfo<KilledRun>& info) {
      std::string name = info.param.what;
      std::erase(name, ' ');
      return name;
    });
