// Inputs that never end and text that a terminal would act on, given to both
// programs: the instruction file of vortapix, the --sets file and the table
// file of vortapix-preview. Endless or gigantic input is refused with its
// reason within its bounds (a megabyte of instructions, a table file's
// 32,000 bytes, ten seconds for a FIFO or device to deliver); escapes in the
// text reach the terminal only as visible escapes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tool_folder_test.h"

namespace {

namespace fs = std::filesystem;

constexpr char kInstructions[] = "5 ring.bmp <x;y>\n";

// Where the hostile input goes.
enum class Input { kInstructionFile, kSetsFile, kTableFile };
// What it is.
enum class Endless { kZeroDevice, kSilentFifo, kSparseFile };

struct EndlessCase {
  Input input;
  Endless kind;
  const char* message_end;  // what the message's reason says, after the name
};

std::string name_of(const EndlessCase& c) {
  const char* input[] = {"Instructions", "Sets", "Table"};
  const char* kind[] = {"DevZero", "SilentFifo", "SparseFile"};
  return std::string(input[static_cast<int>(c.input)]) + kind[static_cast<int>(c.kind)];
}
std::string case_name(const testing::TestParamInfo<EndlessCase>& info) {
  return name_of(info.param);
}
void PrintTo(const EndlessCase& c, std::ostream* out) { *out << name_of(c); }

class HostileInput : public ToolFolderTest {
 protected:
  void SetUp() override {
    screen("ring.bmp", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
    write_file(path("in.txt"), kInstructions);
    ASSERT_EQ(run_args({"in.txt", "tables.msc"}).status, 0);
  }
  // The hostile input under `name`, as a name of the folder.
  std::string make(Endless kind, const std::string& name) const {
    switch (kind) {
      case Endless::kZeroDevice:
        fs::create_symlink("/dev/zero", path(name));
        break;
      case Endless::kSilentFifo:
        EXPECT_EQ(::mkfifo(path(name).c_str(), 0600), 0);
        break;
      case Endless::kSparseFile:
        write_file(path(name), kInstructions);
        fs::resize_file(path(name), uint64_t{8} << 30);
        break;
    }
    return name;
  }
  ProcessResult preview(const std::vector<std::string>& args) const {
    RunOptions options;
    options.workdir = folder_.string();
    options.time = std::chrono::seconds(30);
    return run_process(VORTAPIX_PREVIEW_EXE, args, options);
  }
};

class EndlessInput : public HostileInput, public testing::WithParamInterface<EndlessCase> {};

TEST_P(EndlessInput, IsRefusedWithItsReasonWithinItsBounds) {
  const EndlessCase& c = GetParam();
  const std::string name = make(c.kind, "endless");
  RunOptions options;
  options.time = std::chrono::seconds(30);
  ProcessResult r;
  std::string expected;
  switch (c.input) {
    case Input::kInstructionFile:
      write_file(path("out.msc"), "previous");
      r = run_args({name, "out.msc"}, options);
      expected = "\nERROR: Could not read Instruction File endless\nendless " +
                 std::string(c.message_end) + "\n";
      EXPECT_EQ(output(), "previous");
      break;
    case Input::kSetsFile:
      r = preview({"--sets", name, "tables.msc", "out.gif"});
      expected =
          "vortapix-preview: cannot use instruction file 'endless': Could not read Instruction "
          "File endless\nendless " +
          std::string(c.message_end) + "\n";
      break;
    case Input::kTableFile:
      r = preview({name, "out.gif"});
      expected = "vortapix-preview: " + std::string(c.message_end) + "\n";
      break;
  }
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, expected);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(path("out.gif")));
}

constexpr char kTooLong[] = "goes on beyond the limit of 1048576 bytes for an instruction file";
constexpr char kTooSlow[] = "did not end within 10 seconds";
constexpr char kHuge[] =
    "holds 8589934592 bytes, beyond the limit of 1048576 for an instruction file";
constexpr char kNoTable[] =
    "'endless' is not a table file: it holds more than 32000 bytes instead of 32000";

INSTANTIATE_TEST_SUITE_P(
    EachInput, EndlessInput,
    testing::Values(EndlessCase{Input::kInstructionFile, Endless::kZeroDevice, kTooLong},
                    EndlessCase{Input::kInstructionFile, Endless::kSilentFifo, kTooSlow},
                    EndlessCase{Input::kInstructionFile, Endless::kSparseFile, kHuge},
                    EndlessCase{Input::kSetsFile, Endless::kZeroDevice, kTooLong},
                    EndlessCase{Input::kSetsFile, Endless::kSilentFifo, kTooSlow},
                    EndlessCase{Input::kSetsFile, Endless::kSparseFile, kHuge},
                    EndlessCase{Input::kTableFile, Endless::kZeroDevice, kNoTable},
                    EndlessCase{
                        Input::kTableFile, Endless::kSilentFifo,
                        "cannot read table file 'endless': it did not end within 10 seconds"},
                    EndlessCase{Input::kTableFile, Endless::kSparseFile, kNoTable}),
    case_name);

// A FIFO that delivers its file in time is read like any file.
TEST_F(HostileInput, AFifoThatDeliversIsRead) {
  ASSERT_EQ(::mkfifo(path("fed.txt").c_str(), 0600), 0);
  // The writer comes once the program waits for it, and gives up with it.
  std::thread writer([this] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int fd = -1;
    while (fd < 0 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      fd = ::open(path("fed.txt").c_str(), O_WRONLY | O_NONBLOCK);
    }
    if (fd < 0) return;
    EXPECT_EQ(::write(fd, kInstructions, sizeof kInstructions - 1),
              static_cast<ssize_t>(sizeof kInstructions - 1));
    ::close(fd);
  });
  RunOptions seeded;
  seeded.env = {{"SOURCE_DATE_EPOCH", "7"}};
  const ProcessResult r = run_args({"fed.txt", "out.msc"}, seeded);
  writer.join();
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(run_args({"in.txt", "same.msc"}, seeded).status, 0);
  EXPECT_EQ(output(), output("same.msc"));
}

// Escape sequences in an instruction file (a title set, the screen cleared)
// reach the terminal only in their visible form, in every message and
// report that shows the file's text; a tab and a line feed only lay text
// out, and are echoed as they stand.
TEST_F(HostileInput, TheFilesTextIsEchoedWithWhatATerminalWouldActOnEscaped) {
  const struct {
    const char* instructions;
    bool runs;           // the report on standard output, else the message
    const char* echoed;  // how the report ends, or how the message starts
  } cases[] = {
      {"5 ring.bmp <\tx/2\t;y>\n", true, "\tX(x,y)=\tx/2\t\n\tY(x,y)=y\n"},
      {"5 ring.bmp <x;\ty >  \x1b[2J\n#\x1b]0;t\x07\n", true, "\tX(x,y)=x\n\tY(x,y)=\ty \n"},
      {"5 ring.bmp < y= \tabs(v1);y>\n", false,
       "\nERROR: Improper X component in  y= \tabs(v1)\nUnknown variable at char 10\n"},
      // A Y text without ">" runs to its line end, which the message shows.
      {"5 ring.bmp <x;y\n", false,
       "\nERROR: Improper Y component in y\n\nSyntax error at char 1\n"},
      {"5 ring.bmp <x\x1b[2J;y>\n", false,
       "\nERROR: Improper X component in x\\x1b[2J\nSyntax error at char 1\n"},
      {"5 ring\x1b]0;owned\x07.bmp <x;y>\n", false,
       "\nERROR: Could not open bitmap ring\\x1b]0;owned\\x07.bmp of the point set in line 1: No "
       "such file or directory\n"},
      {"5 ring.bmp <x\v\x7f;y>\n", false, "\nERROR: Improper X component in x\\x0b\\x7f\n"},
      {"5 ring.bmp <x;y\x9b"
       "2J>\n",
       false, "\nERROR: Improper Y component in y\\x9b2J\n"},
      {"5 ring.bmp <x;y\xc2\x9b"
       "2J\t>\n",
       false, "\nERROR: Improper Y component in y\\xc2\\x9b2J\t\n"},
      {"5 ring.bmp <x;y\xe2\x86>\n", false, "\nERROR: Improper Y component in y\\xe2\\x86\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instructions);
    const ProcessResult r = run(c.instructions);
    EXPECT_EQ(r.status, c.runs ? 0 : 1) << r.err;
    if (c.runs) {
      EXPECT_TRUE(r.out.ends_with(c.echoed)) << r.out;
    } else {
      EXPECT_TRUE(r.err.starts_with(c.echoed)) << r.err;
    }
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  }
  // The preview's legend gives a set one line: its tab is escaped there.
  ASSERT_EQ(run("5 ring.bmp <x\t;y>\n").status, 0);
  const ProcessResult legend = preview({"--sets", "in.txt", "out.msc", "out.png"});
  ASSERT_EQ(legend.status, 0) << legend.err;
  EXPECT_TRUE(legend.out.ends_with("entries 0 to 4, ring.bmp <x\\t;y>\n")) << legend.out;
}

// The refusal of a --sets file keeps its line break: the reason stands on
// the second line, as vortapix prints it.
TEST_F(HostileInput, ARefusedSetsFileKeepsTheLinesOfItsMessage) {
  const ProcessResult r = preview({"--sets", "nonexist.txt", "tables.msc", "out.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "vortapix-preview: cannot use instruction file 'nonexist.txt': Could not find "
            "Instruction File\nnonexist.txt: No such file or directory\n");
}

}  // namespace
