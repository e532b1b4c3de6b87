#include "tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "file_handle.h"
#include "random_draws.h"
#include "run_report.h"
#include "table_format.h"

extern char** environ;

namespace {

// A tool that prints more than this keeps running, but the rest is dropped.
// Of its run report, the notes beyond kMaxReportedNoteBytes are counted and
// dropped, and the error that comes after them is kept.
constexpr std::size_t kMaxCaptured = 64 * 1024;
// The tool learns the first number from its output path argument and the second from its
// environment, so both must stay the numbers that run_tool gives as targets to
// SpawnSetup::prepare.
constexpr int kTableFd = 3;
constexpr int kReportFd = 4;

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
  bool open() {
    int fds[2];
    // With O_CLOEXEC the original ends vanish when the child starts the tool; only the copies that
    // dup2 makes, which don't carry the flag, stay open there.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    return true;
  }
};

// The caller's environment with SOURCE_DATE_EPOCH set to the seed and the
// run report asked for on kReportFd.
std::vector<std::string> child_environment(uint64_t seed) {
  // The "=" belongs to the compared text, so a variable whose name is merely longer, such as
  // SOURCE_DATE_EPOCH_OLD, is passed on. Inherited entries for the two variables are dropped,
  // which leaves one value for each.
  const std::string seed_entry = std::string(kSeedVariable) + "=";
  const std::string report_entry = std::string(kReportFdVariable) + "=";
  std::vector<std::string> entries;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    if (!entry.starts_with(seed_entry) && !entry.starts_with(report_entry))
      entries.emplace_back(entry);
  }
  entries.push_back(seed_entry + std::to_string(seed));
  entries.push_back(report_entry + std::to_string(kReportFd));
  return entries;
}

// The pointers lead into the strings themselves, so `texts` must outlive the list and stay
// unchanged while it is in use. The null at the end is how the exec family finds the end of the
// arguments and of the environment.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (std::string& text : texts) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

// The child starts with no signal held back and the default action for the
// signals that the caller may have taken over. 0, or the error number.
int set_child_signals(posix_spawnattr_t& attributes) {
  sigset_t none;
  sigset_t defaults;
  ::sigemptyset(&none);
  ::sigemptyset(&defaults);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ})
    ::sigaddset(&defaults, s);
  if (const int error = ::posix_spawnattr_setsigmask(&attributes, &none)) return error;
  if (const int error = ::posix_spawnattr_setsigdefault(&attributes, &defaults)) return error;
  // Without these flags posix_spawn ignores both signal sets given above.
  return ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// The child's descriptors and signals: each descriptor given as the number
// it has in the child, standard input from /dev/null. Each step can fail
// (out of memory): a child started without one would print into this
// program's own output, so none is started then.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  // These record which init calls succeeded, so that the destructor destroys just those objects
  // after prepare has stopped halfway.
  bool actions_made = false;
  bool attributes_made = false;

  SpawnSetup() = default;
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (actions_made) ::posix_spawn_file_actions_destroy(&actions);
    if (attributes_made) ::posix_spawnattr_destroy(&attributes);
  }

  // 0, or the error number of the step that failed.
  int prepare(std::initializer_list<std::pair<int, int>> descriptors) {
    if (const int error = ::posix_spawn_file_actions_init(&actions)) return error;
    actions_made = true;
    if (const int error = ::posix_spawnattr_init(&attributes)) return error;
    attributes_made = true;
    for (const auto& [from, to] : descriptors) {
      if (const int error = ::posix_spawn_file_actions_adddup2(&actions, from, to)) return error;
    }
    if (const int error =
            ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0))
      return error;
    return set_child_signals(attributes);
  }
};

enum class Collected { kAll, kTimeUp, kStopped };

// A pipe of the child's and what takes the bytes read from it.
struct Capture {
  int fd;
  std::function<void(std::string_view)> take;
};

// Keeps the first kMaxCaptured bytes in `text`.
std::function<void(std::string_view)> keep_start(std::string& text) {
  return [&text](std::string_view bytes) {
    const std::size_t room = kMaxCaptured - std::min(kMaxCaptured, text.size());
    text.append(bytes.substr(0, room));
  };
}

// Reads the pipes until the child closes them, the time is up or `stop_fd`
// is readable.
Collected collect(const std::array<Capture, 3>& captures, int time_limit_ms, int stop_fd) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(time_limit_ms);
  std::array<pollfd, 4> fds{};
  for (std::size_t i = 0; i < captures.size(); ++i) fds[i] = {captures[i].fd, POLLIN, 0};
  fds[3] = {stop_fd, POLLIN, 0};
  std::array<char, 8192> buffer;
  std::size_t open = captures.size();
  while (open > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Collected::kTimeUp;
    if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR)
      return Collected::kTimeUp;
    if (fds[3].revents != 0) return Collected::kStopped;
    for (std::size_t i = 0; i < captures.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      captures[i].take(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
  }
  return Collected::kAll;
}

bool read_tables(int fd, std::string& tables) {
  struct stat info {};
  // The memory file starts empty, so a tool that wrote nothing, or only part of the tables, fails
  // this size check.
  if (::fstat(fd, &info) != 0 || info.st_size != static_cast<off_t>(kTableFileSize)) return false;
  tables.resize(kTableFileSize);
  return ::pread(fd, tables.data(), tables.size(), 0) == static_cast<ssize_t>(tables.size());
}

int wait_for(pid_t child) {
  int status = 0;
  // A signal that arrives here can interrupt the wait, which is then taken up again; the child
  // must be reaped, or it stays behind as a zombie.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

std::string tool_beside_this_program() {
  std::array<char, 4096> self{};
  const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) return "";
  // readlink adds no NUL, so the length it returns sets the end of the text.
  const std::string program(self.data(), static_cast<std::size_t>(length));
  const std::size_t slash = program.find_last_of('/');
  // The slash is kept: /usr/bin/vortapix-preview gives /usr/bin/ and then /usr/bin/vortapix.
  return program.substr(0, slash + 1) + "vortapix";
}

ToolProcessResult run_tool(const std::string& tool, const std::string& infile, uint64_t seed,
                           int time_limit_ms, int stop_fd) {
  ToolProcessResult run;
  UniqueFd tables(::memfd_create("vortapix-tables", MFD_CLOEXEC));
  Pipe out;
  Pipe err;
  Pipe report;
  if (!tables || !out.open() || !err.open() || !report.open()) {
    run.failure = std::string("cannot prepare a run: ") + std::strerror(errno);
    return run;
  }
  SpawnSetup setup;
  if (const int error = setup.prepare({{out.write_end.get(), STDOUT_FILENO},
                                       {err.write_end.get(), STDERR_FILENO},
                                       {tables.get(), kTableFd},
                                       {report.write_end.get(), kReportFd}})) {
    run.failure = std::string("cannot prepare a run: ") + std::strerror(error);
    return run;
  }

  std::vector<std::string> args{tool, infile, "/dev/fd/" + std::to_string(kTableFd)};
  std::vector<std::string> environment = child_environment(seed);
  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, tool.c_str(), &setup.actions, &setup.attributes,
                                    pointers(args).data(), pointers(environment).data());
  out.write_end.reset();
  err.write_end.reset();
  report.write_end.reset();
  if (spawned != 0) {
    run.failure = "cannot run " + tool + ": " + std::strerror(spawned);
    return run;
  }
  ReportReader records(kMaxReportedNoteBytes);
  const Collected collected = collect(
      {{{out.read_end.get(), keep_start(run.out)},
        {err.read_end.get(), keep_start(run.err)},
        {report.read_end.get(), [&records](std::string_view bytes) { records.read(bytes); }}}},
      time_limit_ms, stop_fd);
  run.report = records.records();
  run.notes_left_out = records.notes_left_out();
  if (collected != Collected::kAll) {
    ::kill(child, SIGKILL);
    wait_for(child);
    run.failure = collected == Collected::kStopped
                      ? "the run was stopped"
                      : "the run took longer than " + std::to_string(time_limit_ms / 1000) +
                            " seconds and was stopped";
    return run;
  }
  const int status = wait_for(child);
  if (WIFSIGNALED(status)) {
    run.failure = std::string("the run ended by signal ") + std::to_string(WTERMSIG(status)) +
                  " (" + strsignal(WTERMSIG(status)) + ")";
    return run;
  }
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && read_tables(tables.get(), run.tables);
  return run;
}
