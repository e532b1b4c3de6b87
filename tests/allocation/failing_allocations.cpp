// A library to preload (LD_PRELOAD) into a program so that one of its
// allocations fails, as they may on a machine out of memory. It counts every
// call of malloc, calloc, realloc and the global operator new (each variant
// that takes a size), in whatever thread, from the first one the process
// makes, and refuses the one numbered VORTAPIX_FAIL_AT (counting from 1): a
// null result with errno ENOMEM from the C functions, std::bad_alloc from
// operator new (nullptr from its nothrow form). VORTAPIX_FAIL_MODE says which
// fail: "once" (the default) fails that one alone, "from" fails it and every
// later one. Without VORTAPIX_FAIL_AT nothing fails.
//
// VORTAPIX_ALLOC_COUNT names a file into which the number of allocations
// counted is written when the process ends normally, for a clean run to tell
// how many allocations a failure may hit.
//
// Under AddressSanitizer this library comes first in LD_PRELOAD, before the
// sanitizer's runtime (ASAN_OPTIONS=verify_asan_link_order=0): its functions
// then pass every allocation that they let through on to the sanitizer's.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using MallocFn = void* (*)(std::size_t);
using CallocFn = void* (*)(std::size_t, std::size_t);
using ReallocFn = void* (*)(void*, std::size_t);
using FreeFn = void (*)(void*);

MallocFn next_malloc = nullptr;
CallocFn next_calloc = nullptr;
ReallocFn next_realloc = nullptr;
FreeFn next_free = nullptr;

std::atomic<uint64_t> counted{0};
uint64_t fail_at = 0;  // 0: none fails
bool fail_from_then_on = false;

// dlsym may allocate while the functions after ours are looked up; those
// requests are served from here and never freed.
alignas(std::max_align_t) char bootstrap[16384];
std::size_t bootstrap_used = 0;
std::atomic<int> resolving{0};

bool from_bootstrap(const void* p) {
  return p >= static_cast<const void*>(bootstrap) &&
         p < static_cast<const void*>(bootstrap + sizeof bootstrap);
}

void* bootstrap_allocate(std::size_t size) {
  const std::size_t align = alignof(std::max_align_t);
  const std::size_t rounded = (size + align - 1) / align * align;
  if (bootstrap_used + rounded > sizeof bootstrap) return nullptr;
  void* p = bootstrap + bootstrap_used;
  bootstrap_used += rounded;
  return p;
}

uint64_t number_from(const char* text) {
  uint64_t value = 0;
  for (; text && *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
  return value;
}

void resolve() {
  if (next_free) return;
  resolving = 1;
  next_malloc = reinterpret_cast<MallocFn>(dlsym(RTLD_NEXT, "malloc"));
  next_calloc = reinterpret_cast<CallocFn>(dlsym(RTLD_NEXT, "calloc"));
  next_realloc = reinterpret_cast<ReallocFn>(dlsym(RTLD_NEXT, "realloc"));
  fail_at = number_from(std::getenv("VORTAPIX_FAIL_AT"));
  const char* mode = std::getenv("VORTAPIX_FAIL_MODE");
  fail_from_then_on = mode && std::strcmp(mode, "from") == 0;
  next_free = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
  resolving = 0;
}

// Counts one allocation; true when it is to fail.
bool refuse() {
  const uint64_t number = counted.fetch_add(1, std::memory_order_relaxed) + 1;
  if (fail_at == 0) return false;
  return fail_from_then_on ? number >= fail_at : number == fail_at;
}

void* allocate(std::size_t size) {
  resolve();
  if (refuse()) {
    errno = ENOMEM;
    return nullptr;
  }
  return next_malloc(size);
}

void* allocate_or_throw(std::size_t size) {
  if (void* p = allocate(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void write_count() {
  const char* path = std::getenv("VORTAPIX_ALLOC_COUNT");
  if (!path || !*path) return;
  char text[32];
  int length = 0;
  uint64_t value = counted.load();
  char digits[32];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) text[length++] = digits[--n];
  text[length++] = '\n';
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (::write(fd, text, static_cast<std::size_t>(length)) < 0) {
    // A clean run whose count is missing shows up in the sweep.
  }
  ::close(fd);
}

struct CountAtEnd {
  ~CountAtEnd() { write_count(); }
} count_at_end;

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  if (resolving) return bootstrap_allocate(size);
  return allocate(size);
}

void* calloc(std::size_t count, std::size_t size) {
  if (resolving) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    return bootstrap_allocate(count * size);  // static memory starts as zeros
  }
  resolve();
  if (refuse()) {
    errno = ENOMEM;
    return nullptr;
  }
  return next_calloc(count, size);
}

void* realloc(void* p, std::size_t size) {
  if (resolving) return nullptr;
  resolve();
  if (from_bootstrap(p)) {
    void* moved = allocate(size);
    const auto left =
        static_cast<std::size_t>(bootstrap + sizeof bootstrap - static_cast<char*>(p));
    if (moved) std::memcpy(moved, p, size < left ? size : left);
    return moved;
  }
  if (refuse()) {
    errno = ENOMEM;
    return nullptr;
  }
  return next_realloc(p, size);
}

void free(void* p) {
  if (!p || from_bootstrap(p)) return;
  resolve();
  next_free(p);
}

}  // extern "C"

void* operator new(std::size_t size) { return allocate_or_throw(size); }
void* operator new[](std::size_t size) { return allocate_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, std::size_t) noexcept { free(p); }
void operator delete[](void* p, std::size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
