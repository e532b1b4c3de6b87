// Runs a program with arguments, no shell involved, and collects its exit
// status and everything it wrote on standard output and standard error.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

struct ProcessLimits {
  // A guard against a program that hangs (on a FIFO, say), not a speed goal.
  std::chrono::milliseconds time = std::chrono::seconds(60);
  std::optional<rlim_t> address_space;  // bytes, for runs that must run out of memory
  std::string asan_options;             // the same for sanitizer builds
};

struct ProcessResult {
  int status = -1;         // exit status, or -1 when the program did not exit normally
  bool timed_out = false;  // killed when the time limit ran out
  std::string out;
  std::string err;
};

inline ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& workdir = ".",
                                 const ProcessLimits& limits = {}) {
  TempDir capture;
  const std::string out_name = capture.file("stdout");
  const std::string err_name = capture.file("stderr");
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(workdir.c_str()) != 0)
      ::_exit(127);
    if (limits.address_space) {
      const rlimit cap{*limits.address_space, *limits.address_space};
      if (::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(127);
    }
    if (!limits.asan_options.empty()) ::setenv("ASAN_OPTIONS", limits.asan_options.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ProcessResult result;
  if (pid < 0) return result;
  int wstatus = 0;
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  pid_t done = 0;
  while ((done = ::waitpid(pid, &wstatus, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (done == 0) {
    result.timed_out = true;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &wstatus, 0);
  } else if (done == pid && WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
  }
  result.out = read_file(out_name);
  result.err = read_file(err_name);
  return result;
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
