#include "temporary_writer.h"

#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {

constexpr std::string_view kPrefix = ".vortapix-";
constexpr std::string_view kLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kNoiseLength = 8;

bool all_of_set(std::string_view text, std::string_view set) {
  return text.find_first_not_of(set) == std::string_view::npos;
}

// Eight letters or digits from the system's generator.
std::array<char, kNoiseLength> noise_letters() {
  std::array<unsigned char, kNoiseLength> noise{};
#ifdef __EMSCRIPTEN__
  // The browser's C library has getentropy (the browser's or Node's generator) alone.
  if (::getentropy(noise.data(), noise.size()) != 0) {
#else
  if (::getrandom(noise.data(), noise.size(), GRND_NONBLOCK) !=
      static_cast<ssize_t>(noise.size())) {
#endif
    // No entropy yet: the exclusive create of the caller still keeps names apart.
    static unsigned counter = 0;
    unsigned mix = static_cast<unsigned>(::getpid()) * 2654435761u ^
                   static_cast<unsigned>(std::time(nullptr)) ^ ++counter * 40503u;
    for (unsigned char& byte : noise) {
      byte = static_cast<unsigned char>(mix);
      mix = mix * 1103515245u + 12345u;
    }
  }
  std::array<char, kNoiseLength> letters{};
  for (std::size_t i = 0; i < noise.size(); ++i) letters[i] = kLetters[noise[i] % kLetters.size()];
  return letters;
}

#ifdef __EMSCRIPTEN__

// The Node.js process's id, and its host as a 32-bit FNV-1a hash of the
// host's name; 0 for both in a browser, which has neither.
EM_JS(double, writer_process_id, (),
      { return typeof process == 'object' && process.pid ? process.pid : 0; });
EM_JS(double, writer_host_hash, (), {
  if (typeof process != 'object' || typeof require != 'function') return 0;
  var name = require('os').hostname();
  var hash = 2166136261;
  for (var i = 0; i < name.length; i++) hash = Math.imul(hash ^ name.charCodeAt(i), 16777619) >>> 0;
  return hash;
});
// Whether the process `pid` of this host still runs (one that runs as
// another user answers EPERM). A browser has no other process.
EM_JS(int, process_runs, (double pid), {
  if (typeof process != 'object') return 0;
  try {
    process.kill(pid, 0);
    return 1;
  } catch (e) {
    return e.code == 'EPERM' ? 1 : 0;
  }
});

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::size_t kHostLength = 8;
constexpr std::size_t kMaxPidLength = 10;

struct Writer {
  uint64_t pid = 0;
  uint32_t host = 0;
};

// The writer that a temporary name of this build carries.
std::optional<Writer> writer_of(std::string_view name) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  if (name.size() < kNoiseLength + 1 || !all_of_set(name.substr(0, kNoiseLength), kLetters) ||
      name[kNoiseLength] != '-')
    return std::nullopt;
  name.remove_prefix(kNoiseLength + 1);
  const auto dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > kMaxPidLength ||
      !all_of_set(name.substr(0, dash), kDigits))
    return std::nullopt;
  const std::string_view host = name.substr(dash + 1);
  if (host.size() != kHostLength || !all_of_set(host, kHexDigits)) return std::nullopt;
  Writer writer;
  for (const char c : name.substr(0, dash)) writer.pid = writer.pid * 10 + (c - '0');
  for (const char c : host)
    writer.host = writer.host * 16 + static_cast<uint32_t>(kHexDigits.find(c));
  return writer;
}

#endif

}  // namespace

#ifdef __EMSCRIPTEN__

TemporaryName temporary_name() {
  const std::array<char, kNoiseLength> noise = noise_letters();
  TemporaryName name{};
  std::snprintf(name.data(), name.size(), "%.*s%.*s-%.0f-%08x", static_cast<int>(kPrefix.size()),
                kPrefix.data(), static_cast<int>(noise.size()), noise.data(), writer_process_id(),
                static_cast<unsigned>(writer_host_hash()));
  return name;
}

bool is_temporary_name(std::string_view name) { return writer_of(name).has_value(); }

// The name holds the writer: nothing more to take.
bool hold_temporary(int) { return true; }

// Only this host's processes can be asked; one of another host (a shared
// network folder) keeps its file.
bool writer_has_ended(int, std::string_view name) {
  const std::optional<Writer> writer = writer_of(name);
  if (!writer || writer->pid == 0) return false;
  if (writer->host != static_cast<uint32_t>(writer_host_hash())) return false;
  if (static_cast<double>(writer->pid) == writer_process_id()) return false;
  return process_runs(static_cast<double>(writer->pid)) == 0;
}

#else

TemporaryName temporary_name() {
  const std::array<char, kNoiseLength> noise = noise_letters();
  TemporaryName name{};
  std::copy(kPrefix.begin(), kPrefix.end(), name.begin());
  std::copy(noise.begin(), noise.end(), name.begin() + kPrefix.size());
  return name;
}

bool is_temporary_name(std::string_view name) {
  return name.size() == kPrefix.size() + kNoiseLength && name.starts_with(kPrefix) &&
         all_of_set(name.substr(kPrefix.size()), kLetters);
}

bool hold_temporary(int fd) { return ::flock(fd, LOCK_EX) == 0; }

bool writer_has_ended(int fd, std::string_view) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

#endif
