// An ending signal while an output is open removes what the output made, and
// the process still ends by that signal. Each case runs in a child process
// that opens an output and is then hit by the signal.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "folder_snapshot.h"
#include "safe_output.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The signal that ended a child which opened `name`, wrote to it and raised
// `sig`; 0 when it was not ended by a signal.
int signal_during_output(const std::string& name, int sig) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit no_core{0, 0};  // SIGQUIT would dump core
    ::setrlimit(RLIMIT_CORE, &no_core);
    SafeOutput out;
    if (!out.open(name.c_str())) ::_exit(2);
    std::fputs("new content", out.stream());
    std::fflush(out.stream());
    ::raise(sig);
    ::_exit(3);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFSIGNALED(status)) return 0;
  return WTERMSIG(status);
}

TEST(SafeOutputSignals, EndingSignalsRemoveTheTemporaryFile) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    TempDir dir;
    write_file(dir.file("out.msc"), "old");
    const FolderSnapshot before = snapshot(dir.path());
    EXPECT_EQ(signal_during_output(dir.file("out.msc"), sig), sig);
    EXPECT_EQ(snapshot(dir.path()), before) << strsignal(sig);
  }
}

TEST(SafeOutputSignals, TheTargetThatALinkToNowhereMadeIsRemovedToo) {
  TempDir dir;
  fs::create_symlink("target.msc", dir.path() / "out.msc");
  const FolderSnapshot before = snapshot(dir.path());
  EXPECT_EQ(signal_during_output(dir.file("out.msc"), SIGTERM), SIGTERM);
  EXPECT_EQ(snapshot(dir.path()), before);
}

}  // namespace
