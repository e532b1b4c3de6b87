// The live preview's loop: one thread waits on the file watch, the ending
// signals and the page's requests for a new seed, and runs the tool when the
// files have settled. The server's workers only read the state it publishes,
// so a slow or vanished browser never holds up a run.
#include "live_preview.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>

#include "bounded_input.h"
#include "file_identity.h"
#include "file_watch.h"
#include "html_player.h"
#include "instructions.h"
#include "live_server.h"
#include "motion_tables.h"
#include "regular_file.h"
#include "run_report.h"
#include "run_result.h"
#include "safe_output.h"
#include "table_format.h"
#include "table_output.h"
#include "tool_run.h"
#include "visible_text.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A file that is still being written (no close yet) is run once it has been
// quiet this long; runs follow each other no closer than this, so changes
// that come faster are taken together.
constexpr milliseconds kSettleTime{50};
// A save (close after writing, a rename) is run almost at once: the short
// wait takes in what an editor does right after it (a second rename, a mode).
constexpr milliseconds kSaveDelay{2};
// How often folders are looked for again by their names.
constexpr milliseconds kRecheckTime{500};
constexpr int kRunTimeLimitMs = 30000;

constexpr std::array<int, 4> kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The ending signals that are not ignored: a program started in the
// background, or under nohup, keeps ignoring those it was given ignored.
sigset_t ending_signal_set() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int s : kEndingSignals) {
    struct sigaction action {};
    ::sigaction(s, nullptr, &action);
    if ((action.sa_flags & SA_SIGINFO) != 0 || action.sa_handler != SIG_IGN) ::sigaddset(&set, s);
  }
  return set;
}

// The state that the page shows: the tables drawn (those of the last good
// run) and the last run's result.
struct LiveState {
  uint64_t version = 0;
  uint64_t seed = 0;
  std::string tables;        // the drawn tables, the bytes the tool wrote; empty before any
  std::vector<SetRun> sets;  // the sets of the drawn tables
  std::string text;          // the instruction file as the last run read it
  Json result;               // the last run's result (run_result.h)
  std::string saved;         // the table file written, when one was
  std::string save_error;    // why it could not be written
};

// Outside text here is the page's to show: a value left out stands as null.
Json text_or_null(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// One update of the stream: the last run's result, and the server's own.
std::string state_json(const LiveState& s, const std::string& instructions) {
  const Json state = {
      {"version", s.version},
      {"seed", s.seed},
      {"instructions", instructions},
      {"text", s.text},
      {"saved", text_or_null(s.saved)},
      {"saveError", text_or_null(s.save_error)},
      {"result", s.result},
  };
  return script_json(state);
}

// Why the instruction file cannot be found, for the tool's bare "Could not
// find Instruction File": the file or its folder is gone.
std::string why_missing(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) return "";
  const int error = errno;
  const std::size_t slash = file.find_last_of('/');
  if (error == ENOENT && slash != std::string::npos && slash > 0) {
    const std::string folder = file.substr(0, slash);
    if (::stat(folder.c_str(), &info) != 0)
      return "the folder " + folder + " does not exist (deleted or renamed)";
  }
  if (error == ENOENT) return file + " does not exist (deleted or renamed)";
  return file + ": " + std::strerror(error);
}

// A mistyped name would show only on the page: the terminal says it too, and
// the file is watched for, as a file that is yet to be written.
void say_if_missing(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0 || errno != ENOENT) return;
  std::fprintf(stderr, "vortapix-preview: '%s' does not exist: watching for it to be written\n",
               visible_text(file).c_str());
}

// What the page shows for a file that the reader refuses: its notes, and
// the refusal, a file that cannot be opened said more plainly when it or its
// folder is gone.
std::vector<ReportRecord> messages_of_refusal(const InstructionRead& read,
                                              const std::string& file) {
  std::vector<ReportRecord> messages;
  for (const InstructionNote& n : read.notes)
    messages.push_back({ReportKind::kNote, n.line, n.columns, n.text});
  const InstructionRefusal& refusal = *read.refusal;
  messages.push_back({ReportKind::kError, refusal.line, refusal.columns, refusal.message});
  if (refusal.system_error != 0) {
    const std::string why = why_missing(file);
    if (!why.empty()) messages.back().text = std::string(kInstructionsNotFound) + ": " + why;
  }
  return messages;
}

// The error that ends a run's messages, when the run made no tables.
ReportRecord run_error(std::string text) { return {ReportKind::kError, 0, {}, std::move(text)}; }

class LivePreview {
 public:
  LivePreview(const LiveOptions& options, const BITMAP16* background)
      : options_(options),
        background_(background),
        tool_(tool_beside_this_program()),
        server_([this](std::string_view token) { return page(token); },
                [this] { ask_new_seed(); }) {
    state_.seed = options.seed;
  }

  int run();

 private:
  std::string page(std::string_view token) const;
  void ask_new_seed();
  // What one run gave: the tables only when it succeeded.
  struct RunOutcome {
    RunResult run;
    std::string text;
    std::string saved;
    std::string save_error;
  };
  // What the reader made of the instruction file, and its sets.
  struct FileRead {
    InstructionRead read;
    std::vector<SetRun> sets;
    std::string text;
  };
  std::optional<FileRead> read_file() const;
  void run_tool_once();
  uint64_t current_seed() const;
  // Makes the outcome the state the page shows, and sends it.
  void record(RunOutcome outcome);
  bool write_table_file(const std::string& bytes, const std::vector<SetRun>& sets,
                        std::string& error) const;
  void publish();

  const LiveOptions& options_;
  const BITMAP16* background_;
  const std::string tool_;
  FileWatch watch_;
  UniqueFd signals_;        // the ending signals, read instead of delivered
  UniqueFd seed_requests_;  // an eventfd that the server's workers count up
  LiveServer server_;

  mutable std::mutex mutex_;  // guards state_ and event_, which workers read
  LiveState state_;
  std::string event_;
};

std::string LivePreview::page(std::string_view token) const {
  std::lock_guard lock(mutex_);
  const PointSets sets{options_.instructions, state_.sets};
  MotionTables tables;
  if (state_.tables.size() == kTableFileSize)
    decode_table_file(reinterpret_cast<const uint8_t*>(state_.tables.data()), tables.posX,
                      tables.delX, tables.posY, tables.delY);
  // Every entry of the sets is drawn, also those whose set had too few
  // pixels and that stay at the top-left pixel, as the pictures of --sets
  // draw them.
  const int used = std::max(used_entries(tables), static_cast<int>(sets.entries()));
  return live_player_page(tables, used, background_, options_.settings, sets, event_, token);
}

void LivePreview::ask_new_seed() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(seed_requests_.get(), &one, sizeof one);
}

void LivePreview::publish() {
  std::string event;
  {
    std::lock_guard lock(mutex_);
    ++state_.version;
    event_ = state_json(state_, options_.instructions);
    event = event_;
  }
  server_.publish(std::move(event));
}

bool LivePreview::write_table_file(const std::string& bytes, const std::vector<SetRun>& sets,
                                   std::string& error) const {
  const char* name = options_.tablefile.c_str();
  // The inputs are the instruction file, then the sets' bitmaps in order.
  std::vector<std::optional<FileIdentity>> inputs{identity_of(options_.instructions.c_str())};
  for (const SetRun& set : sets) inputs.push_back(identity_of(set.bitmap.c_str()));
  if (const std::optional<std::size_t> replaced = replaced_input(name, inputs)) {
    const int64_t set_line = *replaced == 0 ? 0 : sets[*replaced - 1].line;
    error = options_.tablefile + " " + replaced_input_words(*replaced, set_line) +
            ": the tables are not written";
    return false;
  }
  SafeOutput out;
  if (!out.open(name)) {
    error = "cannot create " + options_.tablefile + ": " + std::strerror(errno);
    return false;
  }
  keep_what_tables_must_not_replace(
      out, name, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size() || !out.commit()) {
    error = "cannot write " + options_.tablefile + ": " + std::strerror(errno);
    out.discard();
    return false;
  }
  return true;
}

// The files and, for those that are symbolic links, the files the links
// lead to: an edit of the target changes nothing beside the link.
std::vector<std::string> with_link_targets(std::vector<std::string> files) {
  const std::size_t named = files.size();
  for (std::size_t i = 0; i < named; ++i) {
    struct stat info {};
    if (::lstat(files[i].c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) continue;
    std::unique_ptr<char, decltype(&std::free)> target(::realpath(files[i].c_str(), nullptr),
                                                       &std::free);
    if (target) files.emplace_back(target.get());
  }
  return files;
}

// A name that leads to a FIFO or a device would hold the reader (and the
// tool) on its open or first read: such a file is not run at all.
std::string not_a_regular_file(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return "";
  const FileKind kind = kind_of(info.st_mode);
  if (kind == FileKind::kRegular || kind == FileKind::kDirectory) return "";
  return file + " is " + describe_kind(kind) + ", not a regular file: it is not run";
}

// The instruction file's text, for the page to show beside what the run said
// of it: empty when it cannot be read whole within the bounds the tool reads
// it in (the run's error then says why).
std::string instruction_text(const char* name) {
  BoundedInput input;
  if (!input.open(name, {kMaxInstructionBytes, kMaxInstructionTime})) return "";
  std::string text;
  std::array<unsigned char, 16384> buffer{};
  while (const std::size_t got = input.read(buffer.data(), buffer.size()))
    text.append(reinterpret_cast<const char*>(buffer.data()), got);
  return input.end() == InputEnd::kEnd ? text : "";
}

// The instruction file read on a thread of its own and waited for together
// with the ending signals: the reader's bounds keep the read short on a
// working filesystem, and a file on one that stops answering holds up
// neither a signal nor the end. Empty when a signal came first; the thread is
// then left to end with the process.
std::optional<LivePreview::FileRead> LivePreview::read_file() const {
  struct Reading {
    FileRead file;
    UniqueFd done{::eventfd(0, EFD_CLOEXEC)};
  };
  const auto reading = std::make_shared<Reading>();
  auto read = [reading, name = options_.instructions] {
    // A file that the reader refuses still names the bitmaps of the sets
    // before the line it refused.
    reading->file.read = read_instructions(name.c_str());
    reading->file.sets = point_set_runs();
    reading->file.text = instruction_text(name.c_str());
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(reading->done.get(), &one, sizeof one);
  };
  if (!reading->done) {
    read();  // no descriptor to wait on: read here
    return std::move(reading->file);
  }
  try {
    std::thread(read).detach();
  } catch (const std::system_error&) {
    read();  // no thread to be had
    return std::move(reading->file);
  }
  std::array<pollfd, 2> fds{{{signals_.get(), POLLIN, 0}, {reading->done.get(), POLLIN, 0}}};
  while (::poll(fds.data(), fds.size(), -1) < 0 && errno == EINTR) {
  }
  if ((fds[1].revents & POLLIN) == 0) return std::nullopt;
  return std::move(reading->file);
}

void LivePreview::run_tool_once() {
  RunOutcome outcome;
  if (const std::string refusal = not_a_regular_file(options_.instructions); !refusal.empty()) {
    watch_.watch({options_.instructions});
    outcome.run.messages.push_back(run_error(refusal));
    record(std::move(outcome));
    return;
  }
  std::optional<FileRead> file = read_file();
  if (!file) return;  // an ending signal came first: the loop takes it
  const InstructionRead& read = file->read;
  outcome.run.sets = std::move(file->sets);
  outcome.text = std::move(file->text);
  // The watch list first: a change made while the tool runs is seen.
  std::vector<std::string> files{options_.instructions};
  for (const SetRun& set : outcome.run.sets) files.push_back(set.bitmap);
  watch_.watch(with_link_targets(files));
  if (read.refusal) {
    // The tool reads the file with the same reader and would refuse it in
    // the same words, so it is not run.
    outcome.run.messages = messages_of_refusal(read, options_.instructions);
    record(std::move(outcome));
    return;
  }

  // An ending signal stops a run that takes long.
  ToolProcessResult run =
      run_tool(tool_, options_.instructions, current_seed(), kRunTimeLimitMs, signals_.get());
  outcome.run.messages = std::move(run.report);
  outcome.run.notes_left_out = run.notes_left_out;
  if (!run.ok && !run.failure.empty()) outcome.run.messages.push_back(run_error(run.failure));
  outcome.run.reports = std::move(run.out);
  if (run.ok) {
    outcome.run.tables = std::move(run.tables);
    if (!options_.tablefile.empty() &&
        write_table_file(outcome.run.tables, outcome.run.sets, outcome.save_error))
      outcome.saved = options_.tablefile;
  }
  record(std::move(outcome));
}

uint64_t LivePreview::current_seed() const {
  std::lock_guard lock(mutex_);
  return state_.seed;
}

void LivePreview::record(RunOutcome outcome) {
  // Built outside the lock: the workers that serve the page wait for it.
  Json result = run_result_json(outcome.run, outcome.text);
  {
    std::lock_guard lock(mutex_);
    if (!outcome.run.tables.empty()) {
      state_.tables = std::move(outcome.run.tables);
      state_.sets = std::move(outcome.run.sets);
    }
    state_.text = std::move(outcome.text);
    state_.result = std::move(result);
    state_.saved = std::move(outcome.saved);
    state_.save_error = std::move(outcome.save_error);
  }
  publish();
}

int LivePreview::run() {
  // The ending signals are read from a descriptor by this loop, never
  // delivered: the workers that the server starts inherit the mask.
  const sigset_t ending = ending_signal_set();
  sigset_t previous_mask;
  ::pthread_sigmask(SIG_BLOCK, &ending, &previous_mask);
  ::signal(SIGPIPE, SIG_IGN);  // a browser that went away is a failed write
  signals_.reset(::signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK));
  seed_requests_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!signals_ || !seed_requests_ || !watch_.open()) {
    std::fprintf(stderr, "vortapix-preview: cannot watch files: %s\n", std::strerror(errno));
    return 1;
  }
  std::string error;
  if (!server_.start(options_.port, error)) {
    std::fprintf(stderr, "vortapix-preview: %s\n", error.c_str());
    return 1;
  }
  // The address comes first, also when the first run takes long: the page
  // shows that run once it has ended.
  std::printf("http://127.0.0.1:%u/\n", static_cast<unsigned>(server_.port()));
  std::fflush(stdout);
  // The instruction file is watched before it is first looked at: one that
  // is written after that look and before the first run's watch list would
  // otherwise never be run.
  watch_.watch(with_link_targets({options_.instructions}));
  say_if_missing(options_.instructions);
  run_tool_once();

  constexpr Clock::time_point kNoRun = Clock::time_point::max();
  Clock::time_point run_due = kNoRun;
  Clock::time_point last_run = Clock::now();
  Clock::time_point next_recheck = last_run + kRecheckTime;
  std::mt19937_64 seeds{std::random_device{}()};
  int ended_by = 0;
  while (ended_by == 0) {
    const Clock::time_point wake = std::min(run_due, next_recheck);
    const auto wait = std::chrono::duration_cast<milliseconds>(wake - Clock::now()).count();
    std::array<pollfd, 3> fds{
        {{signals_.get(), POLLIN, 0}, {watch_.fd(), POLLIN, 0}, {seed_requests_.get(), POLLIN, 0}}};
    ::poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(0, wait + 1)));
    const Clock::time_point now = Clock::now();

    signalfd_siginfo info{};
    if (::read(signals_.get(), &info, sizeof info) == sizeof info)
      ended_by = static_cast<int>(info.ssi_signo);
    const WatchChange change = watch_.read_events();
    if (change == WatchChange::kSaved) {
      run_due = std::max(now + kSaveDelay, last_run + kSettleTime);
    } else if (change == WatchChange::kTouched) {
      run_due = now + kSettleTime;
    }
    uint64_t asked = 0;
    if (::read(seed_requests_.get(), &asked, sizeof asked) == sizeof asked) {
      std::lock_guard lock(mutex_);
      state_.seed = seeds() >> 33;  // 31 bits: a number any shell handles
      run_due = now;
    }
    if (now >= next_recheck) {
      if (watch_.recheck()) run_due = now;
      next_recheck = now + kRecheckTime;
    }
    if (ended_by == 0 && now >= run_due) {
      run_due = kNoRun;
      last_run = now;
      run_tool_once();
    }
  }
  server_.stop();
  // Ends by the signal itself, as the preview's other outputs do.
  ::signal(ended_by, SIG_DFL);
  ::raise(ended_by);
  ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  return 128 + ended_by;
}

}  // namespace

int run_live_preview(const LiveOptions& options, const BITMAP16* background) {
  LivePreview preview(options, background);
  return preview.run();
}
