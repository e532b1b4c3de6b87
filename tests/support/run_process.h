// Runs a program with arguments, no shell involved, and collects its exit
// status, the signal that ended it and everything it wrote on standard output
// and standard error. The options cover what the tests need of a run: a
// working folder, a time guard, memory and file size limits, changes to the
// environment, standard input from a file, standard output or standard error
// bound to a chosen file or terminal or closed, a limit on descriptors, and a
// run as another user (who runs a copy of the program that they can reach).
// A run can also be started and waited for later, so that a test can signal
// it.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "temp_dir.h"

extern char** environ;

struct RunOptions {
  std::string workdir = ".";
  // A guard against a program that hangs (on a FIFO, say), not a speed goal:
  // the program is killed when it runs longer.
  std::chrono::milliseconds time = std::chrono::seconds(60);
  std::optional<rlim_t> address_space{};     // bytes, for runs that must run out of memory
  std::optional<rlim_t> file_size_limit{};   // bytes; beyond it writes fail as on a full disk
  std::optional<rlim_t> open_files_limit{};  // descriptors, the three standard ones included
  // Variables set in the program's environment, or removed from it without a value.
  std::vector<std::pair<std::string, std::optional<std::string>>> env{};
  std::string stdin_file = "/dev/null";
  std::string stdout_file{};  // empty: collected
  int stdout_flags = O_WRONLY | O_CREAT | O_TRUNC;
  bool stdout_closed = false;  // the program starts with no standard output at all
  int stderr_fd = -1;          // a descriptor to use as standard error; -1: collected
  bool as_nobody = false;
};

struct ProcessResult {
  int status = -1;         // exit status, or -1 when the program did not exit normally
  int signal = 0;          // the signal that ended it, if one did
  bool timed_out = false;  // killed when the time guard ran out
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

// Whether this process may start programs as nobody (it must be root).
inline bool can_run_as_nobody() { return ::geteuid() == 0 && nobody().has_value(); }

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

class StartedProcess {
 public:
  StartedProcess(const std::string& program, const std::vector<std::string>& args,
                 const RunOptions& options = {})
      : deadline_(std::chrono::steady_clock::now() + options.time) {
    // Everything the child needs is prepared here: after fork it only makes
    // system calls.
    const std::string out_name =
        options.stdout_file.empty() ? capture_.file("stdout") : options.stdout_file;
    const int out_flags =
        options.stdout_file.empty() ? O_WRONLY | O_CREAT | O_TRUNC : options.stdout_flags;
    const std::string err_name = capture_.file("stderr");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> environment = environment_with(options.env);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::optional<Nobody> user = options.as_nobody ? nobody() : std::nullopt;
    if (options.as_nobody) {
      copy_.emplace(program);
      argv[0] = const_cast<char*>(copy_->path().c_str());
    }

    pid_ = ::fork();
    if (pid_ != 0) return;
    const int in = ::open(options.stdin_file.c_str(), O_RDONLY);
    const int out = ::open(out_name.c_str(), out_flags, 0644);
    const int err = options.stderr_fd >= 0
                        ? options.stderr_fd
                        : ::open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || ::chdir(options.workdir.c_str()) != 0)
      ::_exit(127);
    // Only the three standard descriptors go on into the program, whatever
    // the test runner left open.
    ::close_range(3, ~0U, 0);
    if (options.stdout_closed) ::close(1);
    if (options.open_files_limit && !limit(RLIMIT_NOFILE, *options.open_files_limit)) ::_exit(127);
    if (options.address_space && !limit(RLIMIT_AS, *options.address_space)) ::_exit(127);
    if (options.file_size_limit && !limit(RLIMIT_FSIZE, *options.file_size_limit)) ::_exit(127);
    if (options.as_nobody && (!user || ::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 ||
                              ::setuid(user->uid) != 0))
      ::_exit(127);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  StartedProcess(const StartedProcess&) = delete;
  StartedProcess& operator=(const StartedProcess&) = delete;
  ~StartedProcess() {
    if (pid_ > 0 && !waited_) wait();
  }

  pid_t pid() const { return pid_; }

  // Waits for the program to end, killing it when the time guard runs out.
  ProcessResult wait() {
    ProcessResult result;
    waited_ = true;
    if (pid_ > 0) {
      int wstatus = 0;
      pid_t done = 0;
      while ((done = ::waitpid(pid_, &wstatus, WNOHANG)) == 0 &&
             std::chrono::steady_clock::now() < deadline_)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (done == 0) {
        result.timed_out = true;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &wstatus, 0);
      } else if (done == pid_ && WIFEXITED(wstatus)) {
        result.status = WEXITSTATUS(wstatus);
      } else if (done == pid_ && WIFSIGNALED(wstatus)) {
        result.signal = WTERMSIG(wstatus);
      }
    }
    result.out = read_file(capture_.file("stdout"));
    result.err = read_file(capture_.file("stderr"));
    return result;
  }

 private:
  static bool limit(int resource, rlim_t bytes) {
    const rlimit cap{bytes, bytes};
    return ::setrlimit(resource, &cap) == 0;
  }

  // This process's environment with the changes applied.
  static std::vector<std::string> environment_with(
      const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool changed = false;
      for (const auto& change : changes)
        changed = changed || entry.compare(0, change.first.size() + 1, change.first + "=") == 0;
      if (!changed) environment.push_back(entry);
    }
    for (const auto& [name, value] : changes)
      if (value) environment.push_back(name + "=" + *value);
    return environment;
  }

  TempDir capture_;
  std::optional<ReachableCopy> copy_;  // what nobody runs
  std::chrono::steady_clock::time_point deadline_;
  pid_t pid_ = -1;
  bool waited_ = false;
};

inline ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                                 const RunOptions& options = {}) {
  return StartedProcess(program, args, options).wait();
}

// Why program cannot be run as nobody here, for a test to skip with; nothing
// when it can. The program is tried with --version.
inline std::optional<std::string> why_not_as_nobody(const std::string& program) {
  if (::geteuid() != 0) return "needs root, to run the program as nobody";
  if (!nobody()) return "needs the user nobody";
  RunOptions options;
  options.as_nobody = true;
  options.workdir = "/";
  const ProcessResult probe = run_process(program, {"--version"}, options);
  if (probe.status != 0)
    return "nobody cannot run a copy of the program under /tmp (status " +
           std::to_string(probe.status) + ")";
  return std::nullopt;
}

// The full name of `program` as the shell would find it on the PATH, or ""
// when it is not installed.
inline std::string find_on_path(const std::string& program) {
  std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string folder; std::getline(path, folder, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}
