#include "safe_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "backup_name.h"
#include "ending_signals.h"
#include "temporary_writer.h"

namespace {

// The descriptor that a name such as /dev/stdout, /dev/fd/3 or
// /proc/self/fd/3 stands for.
std::optional<int> descriptor_number(std::string_view name) {
  constexpr std::array<std::string_view, 3> kStandard{"/dev/stdin", "/dev/stdout", "/dev/stderr"};
  for (std::size_t i = 0; i < kStandard.size(); ++i)
    if (name == kStandard[i]) return static_cast<int>(i);
  const std::string own_process = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const std::string_view prefix :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view("/proc/thread-self/fd/"), std::string_view(own_process)}) {
    if (name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view digits = name.substr(prefix.size());
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    int fd = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      fd = fd * 10 + (c - '0');
    }
    return fd;
  }
  return std::nullopt;
}

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Removes the temporary files in `folder` whose writer has ended
// (temporary_writer.h): such a file was left by a run killed in the instant
// between naming its output and putting it in place. Only files of our own
// are touched (root's runs may remove any).
void remove_abandoned_temporaries(int folder) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (!entries) {
    ::close(listing);
    return;
  }
  const uid_t self = ::geteuid();
  while (const dirent* entry = ::readdir(entries)) {
    if (!is_temporary_name(entry->d_name)) continue;
    const UniqueFd fd(
        ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!fd || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        (self != 0 && opened.st_uid != self) || !writer_has_ended(fd.get(), entry->d_name))
      continue;
    struct stat named {};
    if (::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
      ::unlinkat(folder, entry->d_name, 0);
  }
  ::closedir(entries);
}

mode_t creation_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Whether the kernel's protected_symlinks rule refuses to follow the link
// `link` (lstat'ed as `st`): a link in a sticky, world-writable folder is
// followed only by its owner or when the folder's owner owns it too.
bool protected_rule_refuses(const std::string& link, const struct stat& st) {
  struct stat folder {};
  if (::stat(folder_of(link).c_str(), &folder) != 0) return false;
  constexpr mode_t kSharedFolder = S_ISVTX | S_IWOTH;
  return st.st_uid != ::geteuid() && (folder.st_mode & kSharedFolder) == kSharedFolder &&
         st.st_uid != folder.st_uid;
}

// The folder above `walked` as the walk below spells it ("" is the root).
std::string parent_of(const std::string& walked) {
  if (walked == "." || walked.ends_with("/..")) return walked + "/..";
  return walked.substr(0, walked.find_last_of('/'));
}

// Whether opening `name` would follow a link that the protected_symlinks
// rule refuses, anywhere on the way: the name is walked part by part as
// the kernel walks it, each link followed where it leads. The rule is kept
// whatever the machine's setting, so that a link planted in /tmp by another
// user never leads root's output elsewhere. A part that does not exist ends
// the walk: the open itself then answers.
bool follows_protected_link(const char* name) {
  constexpr int kMaxLinks = 40;  // the kernel's own limit
  std::string rest = name;       // what is still to walk
  std::string walked = rest.starts_with('/') ? "" : ".";
  int links = 0;
  while (!rest.empty()) {
    const auto start = rest.find_first_not_of('/');
    if (start == std::string::npos) break;
    const auto end = rest.find('/', start);
    const std::string part = rest.substr(start, end == std::string::npos ? end : end - start);
    rest = end == std::string::npos ? "" : rest.substr(end);
    if (part == ".") continue;
    if (part == "..") {
      walked = parent_of(walked);
      continue;
    }
    const std::string candidate = walked + "/" + part;
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) != 0) return false;
    if (!S_ISLNK(st.st_mode)) {
      walked = candidate;
      continue;
    }
    if (protected_rule_refuses(candidate, st)) return true;
    std::array<char, PATH_MAX> target{};
    const ssize_t length = ::readlink(candidate.c_str(), target.data(), target.size() - 1);
    if (length <= 0 || ++links > kMaxLinks) return false;
    const std::string_view text(target.data(), static_cast<std::size_t>(length));
    if (text.front() == '/') walked = "";
    rest = std::string(text) + rest;
  }
  return false;
}

// The name under which /proc shows an open descriptor's file.
std::array<char, 32> descriptor_path(int fd) {
  std::array<char, 32> path{};
  std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", fd);
  return path;
}

// Removes the file that opening a link to nowhere created, when the folder it
// lies in could not be opened (no descriptor left, no memory). The file is
// found through the descriptor's own name, which needs no descriptor more,
// and removed only while that name still leads to it.
void remove_created_file(int fd) {
  const std::array<char, 32> own = descriptor_path(fd);
  std::array<char, PATH_MAX> path{};
  const ssize_t length = ::readlink(own.data(), path.data(), path.size() - 1);
  if (length <= 0 || path[0] != '/') return;
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) == 0 && ::lstat(path.data(), &named) == 0 &&
      opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
    ::unlink(path.data());
}

// A file system that cannot sync (EINVAL) is no reason to fail.
bool sync_file(int fd) { return ::fsync(fd) == 0 || errno == EINVAL; }

}  // namespace

std::optional<int> named_descriptor(const char* name) {
  constexpr int kMaxHops = 8;
  std::string current = name;
  for (int hop = 0; hop < kMaxHops; ++hop) {
    if (const std::optional<int> fd = descriptor_number(current))
      return ::fcntl(*fd, F_GETFL) != -1 ? fd : std::nullopt;
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    std::array<char, PATH_MAX> target{};
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size() - 1);
    if (length <= 0) return std::nullopt;
    const std::string_view text(target.data(), static_cast<std::size_t>(length));
    current =
        text.front() == '/' ? std::string(text) : folder_of(current) + "/" + std::string(text);
  }
  return std::nullopt;
}

SafeOutput::~SafeOutput() { discard(); }

std::optional<uint64_t> SafeOutput::replaced_size() const {
  if (!replaced_) return std::nullopt;
  return static_cast<uint64_t>(replaced_->st_size);
}

void SafeOutput::forget_temporaries() {
  const SignalsHeld held;
  if (!temp_.empty()) ::unlinkat(folder_.get(), temp_.c_str(), 0);
  if (created_) ::unlinkat(folder_.get(), entry_.c_str(), 0);
  disarm_cleanup(temp_slot_);
  disarm_cleanup(created_slot_);
  temp_.clear();
  unnamed_ = false;
  held_fd_.reset();
  created_ = false;
}

// Callers may end the process right after a failure (the tool's fatal exit
// runs no destructors), so every failure removes the temporary file at once.
void SafeOutput::discard() {
  const int saved = errno;
  file_.reset();
  forget_temporaries();
  if (guarding_) end_output_guard();
  guarding_ = false;
  errno = saved;
}

bool SafeOutput::open(const char* name) {
  discard();
  replaced_.reset();
  keep_previous_ = false;
  backup_.clear();
  replaced_meanwhile_ = false;
  start_output_guard();
  guarding_ = true;
  const std::optional<int> fd = named_descriptor(name);
  const bool opened = fd ? open_descriptor(*fd) : open_replacement(name);
  if (!opened) discard();
  return opened;
}

// Continues an open descriptor: no truncation, no replacement.
bool SafeOutput::open_descriptor(int fd) {
  if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return false;
  }
  std::fflush(nullptr);  // what the program already wrote there comes first
  UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy) return false;
  file_.reset(::fdopen(copy.get(), "wb"));
  if (file_) copy.release();
  return file_ != nullptr;
}

// Another program may put its own file in place under the name between the
// open and the look at the folder (two runs writing one output at once):
// the name is then opened again, a few times.
bool SafeOutput::open_replacement(const char* name) {
  constexpr int kAttempts = 10;
  for (int attempt = 1;; ++attempt) {
    replaced_meanwhile_ = false;
    if (open_replacement_once(name)) return true;
    if (!replaced_meanwhile_ || attempt == kAttempts) return false;
  }
}

bool SafeOutput::open_replacement_once(const char* name) {
  if (follows_protected_link(name)) {
    errno = EACCES;  // what the kernel answers under its rule
    return false;
  }
  struct stat before {};
  if (::lstat(name, &before) != 0) {
    // Nothing there yet: the rename will create the name itself.
    return errno == ENOENT && find_folder(name, false, nullptr) && create_temporary(nullptr);
  }
  const bool is_link = S_ISLNK(before.st_mode);
  struct stat ignored {};
  const bool leads_nowhere = is_link && ::stat(name, &ignored) != 0 && errno == ENOENT;
  // A link to nowhere makes the open create its target: the signals wait
  // until that new file is on the cleanup list.
  std::optional<SignalsHeld> held;
  if (leads_nowhere) held.emplace();

  // A name that was no link must not have become one since.
  const int no_new_link = is_link ? 0 : O_NOFOLLOW;
  UniqueFd opened(::open(name, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | no_new_link, 0666));
  struct stat st {};
  if (!opened || ::fstat(opened.get(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    file_.reset(::fdopen(opened.get(), "wb"));
    if (file_) opened.release();
    return file_ != nullptr;
  }
  if (!find_folder(name, is_link, &st)) {
    if (leads_nowhere) {
      const int error = errno;
      remove_created_file(opened.get());
      errno = error;
    }
    return false;
  }
  created_ = leads_nowhere;
  if (created_) created_slot_ = arm_cleanup(folder_.get(), entry_);
  if (!created_) replaced_ = st;
  return create_temporary(&st);
}

// The folder and entry of the file to write: the name's own, or for a link
// its final target's. An opened file must still be that entry, or a link was
// changed under us.
bool SafeOutput::find_folder(const char* name, bool is_link, const struct stat* opened) {
  std::string path = name;
  if (is_link) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(name, nullptr), &std::free);
    if (!real) return false;
    path = real.get();
  }
  const auto slash = path.find_last_of('/');
  entry_ = slash == std::string::npos ? path : path.substr(slash + 1);
  if (entry_.empty()) {
    errno = EISDIR;
    return false;
  }
  folder_.reset(::open(folder_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder_) return false;
  shown_ = path;
  if (!opened) return true;
  struct stat now {};
  if (::fstatat(folder_.get(), entry_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      now.st_dev != opened->st_dev || now.st_ino != opened->st_ino) {
    replaced_meanwhile_ = true;
    errno = EAGAIN;
    return false;
  }
  return true;
}

// A file without a name in the target's folder (O_TMPFILE): nothing is
// left of it when the process ends before the commit, however it ends, even
// by SIGKILL. The commit names it through /proc/self/fd, so it is used only
// where that name leads to it; elsewhere, and on file systems without such
// files, the caller falls back to a named temporary file.
UniqueFd SafeOutput::open_unnamed_temporary() const {
  UniqueFd fd(::openat(folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!fd) return fd;
  struct stat own {};
  struct stat through_proc {};
  if (::fstat(fd.get(), &own) != 0 ||
      ::stat(descriptor_path(fd.get()).data(), &through_proc) != 0 ||
      own.st_dev != through_proc.st_dev || own.st_ino != through_proc.st_ino)
    fd.reset();
  return fd;
}

// Gives the unnamed file a temporary name beside the target, for the rename
// that puts it in place: from here on it is a named temporary file, on the
// cleanup list like any other.
bool SafeOutput::name_unnamed_temporary(int fd) {
  constexpr int kAttempts = 100;
  const std::array<char, 32> own = descriptor_path(fd);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const TemporaryName name = temporary_name();
    const SignalsHeld held;
    if (::linkat(AT_FDCWD, own.data(), folder_.get(), name.data(), AT_SYMLINK_FOLLOW) == 0) {
      temp_ = name.data();  // in the room that create_temporary made
      temp_slot_ = arm_cleanup(folder_.get(), temp_);
      unnamed_ = false;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// The temporary file beside the target, with the target's permissions less
// set-user-ID and set-group-ID, and its owner and group where we may give them.
bool SafeOutput::create_temporary(const struct stat* like) {
  constexpr int kAttempts = 100;
  remove_abandoned_temporaries(folder_.get());
  // Room for the name, so that giving it at the commit takes no memory.
  temp_.reserve(std::tuple_size_v<TemporaryName>);
  UniqueFd fd = open_unnamed_temporary();
  unnamed_ = static_cast<bool>(fd);
  for (int attempt = 0; attempt < kAttempts && !fd; ++attempt) {
    // The name is ours and on the cleanup list before the file exists: from
    // then on nothing, not even a failed allocation, can leave it behind.
    temp_ = temporary_name().data();
    const SignalsHeld held;
    temp_slot_ = arm_cleanup(folder_.get(), temp_);
    fd.reset(::openat(folder_.get(), temp_.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
      const int error = errno;
      disarm_cleanup(temp_slot_);
      temp_.clear();
      if (error != EEXIST) {
        errno = error;
        return false;
      }
    }
  }
  if (!fd) return false;
  // Held while this process lives (also under the name the commit gives
  // it), so that no other run takes the file for abandoned.
  if (!hold_temporary(fd.get())) return false;
  if (like && ::fchown(fd.get(), like->st_uid, like->st_gid) != 0 &&
      ::fchown(fd.get(), static_cast<uid_t>(-1), like->st_gid) != 0) {
    // Not ours to give: the file belongs to us, as any file we create.
  }
  const mode_t mode = like ? like->st_mode & 0777 : creation_mode();
  if (::fchmod(fd.get(), mode) != 0) return false;
  file_.reset(::fdopen(fd.get(), "wb"));
  if (file_) fd.release();
  return file_ != nullptr;
}

namespace {

// A rename that never replaces a name in use. The browser's C library has no
// renameat2; one program alone works in its files there, so a test of the
// name before the rename stands in for it.
int rename_without_replacing(int dir, const char* from, const char* to) {
#ifdef __EMSCRIPTEN__
  struct stat there;
  if (::fstatat(dir, to, &there, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(dir, from, dir, to);
#else
  return ::renameat2(dir, from, dir, to, RENAME_NOREPLACE);
#endif
}

}  // namespace

// Keeps the file being replaced under "<entry>.bak<n>", the lowest n free.
// A hard link keeps the file under its own name until the rename replaces
// it; where links are not supported the file is moved instead. Neither ever
// replaces a name in use, so no test of the name comes before.
bool SafeOutput::make_backup() {
  const int dir = folder_.get();
  bool by_link = true;
  const std::optional<int> taken = take_backup_name(entry_, [&](const std::string& name) {
    if (by_link) {
      if (::linkat(dir, entry_.c_str(), dir, name.c_str(), 0) == 0) return BackupAttempt::kTaken;
      if (errno == EEXIST) return BackupAttempt::kInUse;
      by_link = false;  // the same name again, by a move
    }
    if (rename_without_replacing(dir, entry_.c_str(), name.c_str()) == 0)
      return BackupAttempt::kTaken;
    return errno == EEXIST ? BackupAttempt::kInUse : BackupAttempt::kFailed;
  });
  if (!taken) return false;
  backup_entry_ = backup_name(entry_, *taken);
  backup_moved_ = !by_link;
  backup_ = backup_name(shown_, *taken);
  return true;
}

void SafeOutput::undo_backup() {
  if (backup_entry_.empty()) return;
  const int dir = folder_.get();
  if (backup_moved_)
    ::renameat(dir, backup_entry_.c_str(), dir, entry_.c_str());
  else
    ::unlinkat(dir, backup_entry_.c_str(), 0);
  backup_entry_.clear();
  backup_.clear();
}

bool SafeOutput::commit() {
  if (!file_) {
    errno = EBADF;
    return false;
  }
  FILE* f = file_.release();
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  const bool replacing = unnamed_ || !temp_.empty();
  // The data must be on the disk before its name is: otherwise a power cut
  // can leave an empty file under the final name.
  if (ok && replacing) ok = sync_file(::fileno(f));
  // A descriptor of its own keeps the temporary file locked until it is in
  // place, and names an unnamed one only just before the rename; without
  // one to spare, the unnamed file is named before the stream closes.
  if (ok && replacing) {
    held_fd_.reset(::fcntl(::fileno(f), F_DUPFD_CLOEXEC, 0));
    if (!held_fd_ && unnamed_) ok = name_unnamed_temporary(::fileno(f));
  }
  int error = errno;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    errno = error != 0 ? error : EIO;
    discard();
    return false;
  }
  if (replacing && !put_in_place()) return false;
  discard();  // ends the signal guard; nothing is left to remove
  return true;
}

bool SafeOutput::put_in_place() {
  if (keep_previous_ && replaced_ && !make_backup()) {
    discard();
    return false;
  }
  bool renamed = false;
  int error = 0;
  {
    const SignalsHeld held;
    if (unnamed_ && !replaced_ && !created_) {
      // A new file takes its name at once, and nothing else is ever named.
      renamed = ::linkat(AT_FDCWD, descriptor_path(held_fd_.get()).data(), folder_.get(),
                         entry_.c_str(), AT_SYMLINK_FOLLOW) == 0;
      if (renamed) unnamed_ = false;
    }
    // Otherwise its temporary name lasts only from the link to the rename.
    if (!renamed && (!unnamed_ || name_unnamed_temporary(held_fd_.get())))
      renamed = ::renameat(folder_.get(), temp_.c_str(), folder_.get(), entry_.c_str()) == 0;
    error = errno;
    if (renamed) {
      disarm_cleanup(temp_slot_);
      disarm_cleanup(created_slot_);
      temp_.clear();
      created_ = false;
    }
  }
  held_fd_.reset();
  if (!renamed) {
    undo_backup();
    errno = error;
    discard();
    return false;
  }
  // The rename itself lasts once the folder is synced, where folders can be.
  const UniqueFd folder(::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
  return true;
}
