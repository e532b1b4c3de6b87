// The output and the inputs of vortapix under attack and accident: links,
// modes, other users, clashes with the inputs, open descriptors, file size
// limits and standard output errors. Every case runs the built program in a
// scratch folder and compares the whole folder before and after.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "folder_snapshot.h"
#include "sanitizers.h"
#include "tool_folder_test.h"

namespace {

namespace fs = std::filesystem;

const std::string kZeroTables(32000, '\0');  // the output of a run without sets
const std::string kOldTables(32000, 'x');
constexpr char kNoSets[] = "# nothing to place\n";

class Attack : public ToolFolderTest {
 public:
  using ToolFolderTest::path;
  // The runs happen in a folder of the scratch folder that others may enter,
  // so that the folder can be handed to nobody.
  void SetUp() override {
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    folder_ = dir_.path() / "work";
    fs::create_directory(folder_);
    write("none.txt", kNoSets);
  }

  void write(const std::string& name, const std::string& bytes, fs::perms mode = kReadable) {
    write_file(path(name), bytes);
    fs::permissions(path(name), mode);
  }
  void small_bitmap(const std::string& name) {
    bitmap(name, 8, 2, 1, [](int, int) { return true; });
  }
  // Hands the folder, and the named entries in it, to nobody.
  void give_to_nobody(const std::vector<std::string>& names) {
    const Nobody user = *nobody();
    ASSERT_EQ(::chown(folder_.c_str(), user.uid, user.gid), 0);
    for (const std::string& name : names)
      ASSERT_EQ(::lchown(path(name).c_str(), user.uid, user.gid), 0) << name;
  }

  // The notes about small bitmaps and runs without sets are another test's
  // subject; these cases compare everything else on standard error.
  ProcessResult run_ignoring_notes(const std::vector<std::string>& args,
                                   const RunOptions& options = {}) const {
    ProcessResult outcome = run_args(args, options);
    outcome.err = without_notes(outcome.err);
    return outcome;
  }
  static std::string without_notes(const std::string& err) {
    std::string kept;
    for (std::size_t start = 0; start < err.size();) {
      const std::size_t end = std::min(err.find('\n', start), err.size() - 1) + 1;
      if (err.compare(start, 6, "Note: ") != 0) kept.append(err, start, end - start);
      start = end;
    }
    return kept;
  }

  static constexpr fs::perms kReadable = fs::perms::owner_read | fs::perms::owner_write |
                                         fs::perms::group_read | fs::perms::others_read;
};

constexpr char kNeedsRoot[] = "needs root, to run the program as nobody";

// Links and modes: the output goes exactly where a plain open of the name
// for writing would go, and nowhere that open would refuse.
struct OpenCase {
  const char* what;
  std::function<void(Attack&)> setup;
  bool as_nobody;
  int status;
  std::string err;
  std::function<void(FolderSnapshot&)> change;  // what the run changes in the folder
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.what; }

class OutputOpen : public Attack, public testing::WithParamInterface<OpenCase> {};

TEST_P(OutputOpen, GoesWhereAPlainOpenGoes) {
  const OpenCase& c = GetParam();
  if (c.as_nobody) {
    if (const auto why = why_not_as_nobody(VORTAPIX_EXE)) GTEST_SKIP() << *why;
  }
  c.setup(*this);
  FolderSnapshot expected = snapshot(folder_);
  c.change(expected);
  RunOptions options;
  options.as_nobody = c.as_nobody;
  const ProcessResult r = run_ignoring_notes({"none.txt", "out.msc"}, options);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(snapshot(folder_), expected) << "every file as expected, no temporary file";
}

const auto kUnchanged = [](FolderSnapshot&) {};

INSTANTIATE_TEST_SUITE_P(
    LinksAndModes, OutputOpen,
    testing::Values(
        OpenCase{"a link to nowhere creates its target and stays a link",
                 [](Attack& a) { fs::create_symlink("new.msc", a.path("out.msc")); }, false, 0, "",
                 [](FolderSnapshot& f) { f["new.msc"] = kZeroTables; }},
        OpenCase{"a link loop is refused",
                 [](Attack& a) { fs::create_symlink("out.msc", a.path("out.msc")); }, false, 1,
                 "\nERROR: Could not create output file out.msc: Too many levels of symbolic "
                 "links\n",
                 kUnchanged},
        OpenCase{"a link through a folder that is missing is refused",
                 [](Attack& a) { fs::create_symlink("gone/out.msc", a.path("out.msc")); }, false, 1,
                 "\nERROR: Could not create output file out.msc: No such file or directory\n",
                 kUnchanged},
        OpenCase{"a read-only file of the caller's own is refused",
                 [](Attack& a) {
                   a.write("out.msc", kOldTables, fs::perms::owner_read | fs::perms::others_read);
                   a.give_to_nobody({"out.msc"});
                 },
                 true, 1, "\nERROR: Could not create output file out.msc: Permission denied\n",
                 kUnchanged},
        OpenCase{"a link to a file that the caller may not write is refused",
                 [](Attack& a) {
                   a.write("root.msc", kOldTables);
                   fs::create_symlink("root.msc", a.path("out.msc"));
                   a.give_to_nobody({"out.msc"});
                 },
                 true, 1, "\nERROR: Could not create output file out.msc: Permission denied\n",
                 kUnchanged}),
    [](const testing::TestParamInfo<OpenCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// The attack of a shared folder: another user plants out.msc in a sticky,
// world-writable folder, pointing at a private file of root's, and root
// writes out.msc there. The kernel's protected_symlinks rule refuses to
// follow such a link (one neither the follower's nor the folder owner's),
// and so does the program, whatever fs.protected_symlinks says on this
// machine; a link of root's own, or one outside a shared folder, is
// followed as ever.
TEST_F(Attack, APlantedLinkInAStickyFolderIsNeverFollowed) {
  if (!can_run_as_nobody()) GTEST_SKIP() << kNeedsRoot;
  const struct {
    const char* what;
    bool sticky;
    bool planted_by_nobody;
    bool to_folder;  // the link stands for the output's folder, not the file
    bool followed;
  } cases[] = {
      {"planted in a shared folder", true, true, false, false},
      {"planted as the output's folder", true, true, true, false},
      {"root's own link in a shared folder", true, false, false, true},
      {"nobody's link in a folder of root's", false, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path shared = dir_.path() / "shared";
    fs::remove_all(shared);
    fs::create_directory(shared);
    fs::permissions(shared, c.sticky ? fs::perms::all | fs::perms::sticky_bit
                                     : fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
    const fs::path private_folder = dir_.path() / "private";
    fs::remove_all(private_folder);
    fs::create_directory(private_folder);
    const std::string secret = (private_folder / "out.msc").string();
    write_file(secret, kOldTables);
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    const std::string planted = (shared / (c.to_folder ? "folder" : "out.msc")).string();
    fs::create_symlink(c.to_folder ? private_folder.string() : secret, planted);
    const std::string output = c.to_folder ? "folder/out.msc" : "out.msc";
    if (c.planted_by_nobody) {
      ASSERT_EQ(::lchown(planted.c_str(), nobody()->uid, nobody()->gid), 0);
    }

    RunOptions options;
    options.workdir = shared.string();
    const ProcessResult r = run_process(VORTAPIX_EXE, {path("none.txt"), output}, options);
    if (!c.followed) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "\nERROR: Could not create output file " + output + ": Permission denied\n");
      EXPECT_EQ(read_file(secret), kOldTables);
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(read_file(secret), kZeroTables);
    }
    EXPECT_TRUE(fs::is_symlink(planted));
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1)
        << "no temporary file";
    for (const auto& entry : fs::directory_iterator(private_folder))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".vortapix-")) << "temporary";
  }
}

TEST_F(Attack, ReplacingKeepsOwnerGroupAndModeButNeverTheSetIdBits) {
  if (!can_run_as_nobody()) GTEST_SKIP() << "needs root, to replace another user's file";
  const Nobody user = *nobody();
  const struct {
    mode_t mode;
    bool nobodys;
    mode_t expected_mode;
  } cases[] = {
      {0640, true, 0640},
      {04755, false, 0755},
      {02775, true, 0775},
      {06444, false, 0444},
  };
  for (const auto& c : cases) {
    fs::remove(path("out.msc"));
    write("out.msc", kOldTables);
    if (c.nobodys) {
      ASSERT_EQ(::chown(path("out.msc").c_str(), user.uid, user.gid), 0);
    }
    ASSERT_EQ(::chmod(path("out.msc").c_str(), c.mode), 0);  // chown drops set-ID bits
    const ProcessResult r = run_ignoring_notes({"none.txt", "out.msc"});
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(path("out.msc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected_mode) << std::oct << c.mode;
    EXPECT_EQ(st.st_uid, c.nobodys ? user.uid : 0u) << std::oct << c.mode;
    EXPECT_EQ(st.st_gid, c.nobodys ? user.gid : 0u) << std::oct << c.mode;
    EXPECT_EQ(read_file(path("out.msc")), kZeroTables);
  }
}

// The run's own inputs, under any name, are never the output.
TEST_F(Attack, AnOutputThatIsAnInputEndsTheRunBeforeWriting) {
  write("e.txt", "# shapes\n2 b.bmp <1;1>\n3 c.bmp <1;1>\n");
  small_bitmap("b.bmp");
  small_bitmap("c.bmp");
  fs::create_symlink("e.txt", path("soft-e"));
  fs::create_hard_link(path("e.txt"), path("hard-e"));
  fs::create_symlink("c.bmp", path("soft-c"));
  fs::create_hard_link(path("b.bmp"), path("hard-b"));
  const FolderSnapshot before = snapshot(folder_);
  const struct {
    const char* outfile;
    const char* clash;
  } cases[] = {
      {"e.txt", "is the instruction file"},
      {"./e.txt", "is the instruction file"},
      {"soft-e", "is the instruction file"},
      {"hard-e", "is the instruction file"},
      {"c.bmp", "is the bitmap of the point set in line 3"},
      {"soft-c", "is the bitmap of the point set in line 3"},
      {"hard-b", "is the bitmap of the point set in line 2"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = run_ignoring_notes({"e.txt", c.outfile});
    EXPECT_EQ(r.status, 1) << c.outfile;
    EXPECT_EQ(r.err, std::string("\nERROR: ") + c.outfile + " " + c.clash + "\n");
    EXPECT_EQ(snapshot(folder_), before) << c.outfile;
  }
}

// A replaced file that is neither a table file (32,000 bytes) nor empty is
// the user's: it is kept under the next free backup name.
TEST_F(Attack, AReplacedFileOfAnotherKindIsKeptAsABackup) {
  write("sets.txt", "2 b.bmp <1;1>\n");
  small_bitmap("b.bmp");
  const struct {
    const char* what;
    std::vector<std::string> args;
    FolderSnapshot extra;  // in the folder before the run
    FolderSnapshot after;  // those entries after the run, besides the output
    std::string err;
  } cases[] = {
      {"the first backup",
       {"sets.txt", "effect.txt"},
       {{"effect.txt", "40 ring.bmp <x;y>\n"}},
       {{"effect.txt.bak0", "40 ring.bmp <x;y>\n"}},
       "kept the previous effect.txt as effect.txt.bak0\n"},
      {"the next free number",
       {"sets.txt", "notes.txt"},
       {{"notes.txt", "new"}, {"notes.txt.bak0", "older"}, {"notes.txt.bak2", "oldest"}},
       {{"notes.txt.bak0", "older"}, {"notes.txt.bak1", "new"}, {"notes.txt.bak2", "oldest"}},
       "kept the previous notes.txt as notes.txt.bak1\n"},
      {"a previous table file", {"sets.txt", "out.msc"}, {{"out.msc", kOldTables}}, {}, ""},
      {"an empty file", {"sets.txt", "out.msc"}, {{"out.msc", ""}}, {}, ""},
  };
  for (const auto& c : cases) {
    for (const auto& [name, bytes] : c.extra) write(name, bytes);
    FolderSnapshot expected = snapshot(folder_);
    for (const auto& [name, bytes] : c.after) expected[name] = bytes;
    const ProcessResult r = run_ignoring_notes(c.args);
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.err, c.err) << c.what;
    const std::string& output = c.args[1];
    expected[output] = read_file(path(output));
    EXPECT_EQ(expected[output].size(), 32000u) << c.what;
    EXPECT_EQ(snapshot(folder_), expected) << c.what;
    for (const auto& entry : fs::directory_iterator(folder_))
      if (entry.path().filename() != "none.txt" && entry.path().filename() != "sets.txt" &&
          entry.path().filename() != "b.bmp")
        fs::remove(entry.path());
  }
}

// Swapped arguments: an instruction file without sets would replace a file of
// another kind by empty tables. Such a run is refused and touches nothing;
// an output that is a table file, empty or new is written as usual.
TEST_F(Attack, ArgumentsThatLookSwappedAreRefused) {
  write("tables.msc", kOldTables);
  write("effect.txt", "40 ring.bmp <x;y>\n");
  fs::create_symlink("effect.txt", path("link.txt"));
  const std::string refusal =
      " has no point set and %s is not a table file: the arguments look swapped, the "
      "instruction file comes first (vortapix <infile> <outfile>); nothing is written\n";
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"tables.msc", "effect.txt"}, 1},
      {{"none.txt", "link.txt"}, 1},
      {{"none.txt", "tables.msc"}, 0},
      {{"none.txt", "new.msc"}, 0},
  };
  for (const auto& c : cases) {
    const FolderSnapshot before = snapshot(folder_);
    const ProcessResult r = run_ignoring_notes(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1] << ": " << r.err;
    if (c.status == 1) {
      std::string message = "\nERROR: " + c.args[0] + refusal;
      message.replace(message.find("%s"), 2, c.args[1]);
      EXPECT_EQ(r.err, message);
      EXPECT_EQ(snapshot(folder_), before) << c.args[1];
    } else {
      // Empty tables over a table with points keep that table beside them.
      const bool replaced_points = c.args[1] == "tables.msc";
      EXPECT_EQ(r.err, replaced_points ? "kept the previous tables.msc as tables.msc.bak0\n" : "")
          << c.args[1];
      EXPECT_EQ(read_file(path(c.args[1])), kZeroTables);
      if (replaced_points) {
        EXPECT_EQ(read_file(path("tables.msc.bak0")), kOldTables);
      }
    }
  }
}

// A name of an open descriptor continues it as a plain open would: with the
// standard output appending to a log, the tables are appended to the log.
TEST_F(Attack, NamesOfOpenDescriptorsAreWrittenDirectly) {
  fs::create_symlink("/dev/stdout", path("to-stdout"));
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "to-stdout"}) {
    write("log", "earlier lines\n");
    RunOptions options;
    options.stdout_file = path("log");
    options.stdout_flags = O_WRONLY | O_APPEND;
    const FolderSnapshot before = snapshot(folder_);
    const ProcessResult r = run_ignoring_notes({"none.txt", name}, options);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    FolderSnapshot expected = before;
    expected["log"] = "earlier lines\n" + kZeroTables;
    EXPECT_EQ(snapshot(folder_), expected) << name;
  }
}

// Reports appended to an input would change it before any refusal: standard
// output that is the instruction file or a set's bitmap ends the run before
// anything is printed.
TEST_F(Attack, StandardOutputThatIsAnInputIsRefusedBeforeAnyReport) {
  write("e.txt", "2 b.bmp <1;1>\n# a\n3 c.bmp <1;1>\n");
  small_bitmap("b.bmp");
  small_bitmap("c.bmp");
  const struct {
    const char* stdout_file;
    const char* outfile;
    const char* message;
  } cases[] = {
      {"e.txt", "/dev/stdout", "Standard output is the instruction file e.txt"},
      {"e.txt", "out.msc", "Standard output is the instruction file e.txt"},
      {"c.bmp", "out.msc", "Standard output is the bitmap c.bmp of the point set in line 3"},
  };
  for (const auto& c : cases) {
    const FolderSnapshot before = snapshot(folder_);
    RunOptions options;
    options.stdout_file = path(c.stdout_file);
    options.stdout_flags = O_WRONLY | O_APPEND;
    const ProcessResult r = run_ignoring_notes({"e.txt", c.outfile}, options);
    EXPECT_EQ(r.status, 1) << c.stdout_file;
    EXPECT_EQ(r.err, std::string("\nERROR: ") + c.message + "\n");
    EXPECT_EQ(snapshot(folder_), before) << c.stdout_file << ": nothing appended or written";
  }
}

TEST_F(Attack, AFileSizeLimitFailsTheWriteWithAMessage) {
  write("out.msc", kOldTables);
  const FolderSnapshot before = snapshot(folder_);
  RunOptions options;
  options.file_size_limit = 16 * 1024;
  const ProcessResult r = run_ignoring_notes({"none.txt", "out.msc"}, options);
  EXPECT_EQ(r.signal, 0) << "not killed by SIGXFSZ";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\nERROR: Could not write output file out.msc: File too large\n");
  EXPECT_EQ(snapshot(folder_), before);
}

// With too few descriptors the output cannot be made; a link to nowhere must
// not be left pointing at an empty file that the failed run created.
TEST_F(Attack, ARunWithoutDescriptorsLeavesNothingBehind) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizers' leak check needs descriptors of its own";
  write("e.txt", "2 b.bmp <1;1>\n");
  small_bitmap("b.bmp");
  fs::create_symlink("target.msc", path("lnk.msc"));
  write("old.msc", kOldTables);
  for (const std::string outfile : {"lnk.msc", "old.msc", "new.msc"}) {
    for (const rlim_t limit : {4, 5}) {
      const FolderSnapshot before = snapshot(folder_);
      RunOptions options;
      options.open_files_limit = limit;
      const ProcessResult r = run_ignoring_notes({"e.txt", outfile}, options);
      const std::string at = outfile + " with " + std::to_string(limit) + " descriptors";
      if (r.status == 0 && outfile == "new.msc") {  // a new file needs one descriptor less
        EXPECT_EQ(read_file(path(outfile)).size(), 32000u) << at;
        fs::remove(path(outfile));
        EXPECT_EQ(snapshot(folder_), before) << at;
        continue;
      }
      ASSERT_EQ(r.status, 1) << at << ": " << r.err;
      EXPECT_EQ(r.err,
                "\nERROR: Could not create output file " + outfile + ": Too many open files\n")
          << at;
      EXPECT_EQ(snapshot(folder_), before) << at;
    }
  }
}

TEST_F(Attack, StandardOutputThatCannotBeWrittenFailsTheRun) {
  write("e.txt", "2 b.bmp <1;1>\n");
  small_bitmap("b.bmp");
  const FolderSnapshot before = snapshot(folder_);
  RunOptions options;
  options.stdout_file = "/dev/full";
  const ProcessResult reports = run_ignoring_notes({"e.txt", "out.msc"}, options);
  EXPECT_EQ(reports.status, 1);
  EXPECT_EQ(reports.err, "\nERROR: Could not write standard output: No space left on device\n");
  EXPECT_EQ(snapshot(folder_), before) << "the output is not written";
  const ProcessResult usage = run_ignoring_notes({}, options);
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.err, "\nERROR: Could not write standard output: No space left on device\n");
}

// Without a standard output the reports cannot be written: the run ends
// before anything is opened, whether or not it has reports to print.
TEST_F(Attack, AClosedStandardOutputEndsTheRunBeforeTheOutputIsTouched) {
  write("e.txt", "2 b.bmp <1;1>\n");
  small_bitmap("b.bmp");
  write("out.msc", kOldTables);
  RunOptions options;
  options.stdout_closed = true;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"none.txt", "out.msc"},
                                               {"e.txt", "out.msc"},
                                               {"e.txt", "new.msc"},
                                               {"--help"}}) {
    const FolderSnapshot before = snapshot(folder_);
    const ProcessResult r = run_ignoring_notes(args, options);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "\nERROR: Could not write standard output: Bad file descriptor\n");
    EXPECT_EQ(snapshot(folder_), before) << args[0];
  }
}

TEST_F(Attack, OutputNamesUpToTheLongestAFolderHolds) {
  for (const std::size_t length : {249u, 255u}) {
    const std::string name = std::string(length - 4, 'n') + ".msc";
    const ProcessResult r = run_ignoring_notes({"none.txt", name});
    EXPECT_EQ(r.status, 0) << length << ": " << r.err;
    EXPECT_EQ(read_file(path(name)), kZeroTables);
    fs::remove(path(name));
  }
  EXPECT_EQ(snapshot(folder_), (FolderSnapshot{{"none.txt", kNoSets}}));
}

}  // namespace
