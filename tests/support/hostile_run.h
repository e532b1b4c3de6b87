// Starts a program the way a hostile or unlucky user would: as another user
// (who runs a copy of it that they can reach),
// under a file size limit or few descriptors, with standard output or standard error bound to
// a chosen file or terminal. No shell is involved. Standard output and
// standard error are collected unless the options bind them elsewhere.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

struct SpawnOptions {
  std::string workdir = ".";
  std::string stdout_file;  // empty: collected
  int stdout_flags = O_WRONLY | O_CREAT | O_TRUNC;
  bool stdout_closed = false;  // the program starts with no standard output at all
  int stderr_fd = -1;          // a descriptor to use as standard error; -1: collected
  bool as_nobody = false;
  std::optional<rlim_t> file_size_limit;   // bytes
  std::optional<rlim_t> open_files_limit;  // descriptors, the three standard ones included
};

struct Outcome {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
};

// The unprivileged user and group that tests run programs as.
struct Nobody {
  uid_t uid;
  gid_t gid;
};
inline std::optional<Nobody> nobody() {
  const passwd* user = ::getpwnam("nobody");
  if (!user) return std::nullopt;
  const group* grp = ::getgrnam("nogroup");
  return Nobody{user->pw_uid, grp ? grp->gr_gid : user->pw_gid};
}

// A copy of a program that another user can run: the build tree may lie in a
// folder that user cannot enter (a home of mode 700, a clone in a private
// mktemp -d folder), so the copy goes to a fresh folder under /tmp that
// everyone may enter, and goes away with the object.
class ReachableCopy {
 public:
  explicit ReachableCopy(const std::string& program) {
    std::string pattern = "/tmp/vortapix-program-XXXXXX";
    if (!::mkdtemp(pattern.data())) return;
    folder_ = pattern;
    namespace fs = std::filesystem;
    const fs::path copy = folder_ / fs::path(program).filename();
    std::error_code error;
    fs::copy_file(program, copy, error);
    const auto everyone = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
    if (!error) fs::permissions(folder_, everyone, error);
    if (!error) fs::permissions(copy, everyone, error);
    if (!error) path_ = copy.string();
  }
  ~ReachableCopy() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  ReachableCopy(const ReachableCopy&) = delete;
  ReachableCopy& operator=(const ReachableCopy&) = delete;

  // Empty when the copy could not be made.
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::string path_;
};

// Whether this process may start programs as nobody (it must be root).
inline bool can_run_as_nobody() { return ::geteuid() == 0 && nobody().has_value(); }

class Spawned {
 public:
  Spawned(const std::string& program, const std::vector<std::string>& args,
          const SpawnOptions& options = {}) {
    const std::string out_name =
        options.stdout_file.empty() ? capture_.file("stdout") : options.stdout_file;
    const int out_flags =
        options.stdout_file.empty() ? O_WRONLY | O_CREAT | O_TRUNC : options.stdout_flags;
    const std::string err_name = capture_.file("stderr");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::optional<Nobody> user = options.as_nobody ? nobody() : std::nullopt;
    if (options.as_nobody) {
      copy_.emplace(program);
      argv[0] = const_cast<char*>(copy_->path().c_str());
    }
    pid_ = ::fork();
    if (pid_ != 0) return;
    const int out = ::open(out_name.c_str(), out_flags, 0644);
    const int err = options.stderr_fd >= 0
                        ? options.stderr_fd
                        : ::open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(options.workdir.c_str()) != 0)
      ::_exit(127);
    // Only the three standard descriptors go on into the program, whatever
    // the test runner left open.
    ::close_range(3, ~0U, 0);
    if (options.stdout_closed) ::close(1);
    if (options.open_files_limit) {
      const rlimit limit{*options.open_files_limit, *options.open_files_limit};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(127);
    }
    if (options.file_size_limit) {
      const rlimit limit{*options.file_size_limit, *options.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    }
    if (options.as_nobody && (!user || ::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 ||
                              ::setuid(user->uid) != 0))
      ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;
  ~Spawned() {
    if (pid_ > 0 && !waited_) wait();
  }

  pid_t pid() const { return pid_; }

  Outcome wait() {
    Outcome outcome;
    int wstatus = 0;
    waited_ = true;
    if (pid_ > 0 && ::waitpid(pid_, &wstatus, 0) == pid_) {
      if (WIFEXITED(wstatus)) outcome.status = WEXITSTATUS(wstatus);
      if (WIFSIGNALED(wstatus)) outcome.signal = WTERMSIG(wstatus);
    }
    outcome.out = read_file(capture_.file("stdout"));
    outcome.err = read_file(capture_.file("stderr"));
    return outcome;
  }

 private:
  TempDir capture_;
  std::optional<ReachableCopy> copy_;  // what nobody runs
  pid_t pid_ = -1;
  bool waited_ = false;
};

inline Outcome spawn(const std::string& program, const std::vector<std::string>& args,
                     const SpawnOptions& options = {}) {
  return Spawned(program, args, options).wait();
}

// Why program cannot be run as nobody here, for a test to skip with; nothing
// when it can. The program is tried with --version.
inline std::optional<std::string> why_not_as_nobody(const std::string& program) {
  if (::geteuid() != 0) return "needs root, to run the program as nobody";
  if (!nobody()) return "needs the user nobody";
  SpawnOptions options;
  options.as_nobody = true;
  options.workdir = "/";
  const Outcome probe = spawn(program, {"--version"}, options);
  if (probe.status != 0)
    return "nobody cannot run a copy of the program under /tmp (status " +
           std::to_string(probe.status) + ")";
  return std::nullopt;
}
