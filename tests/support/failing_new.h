// Replaces the global operator new and delete of the test program that
// includes this header (include it in exactly one source file) with versions
// that fail every request above a size once the test asks for it. They
// allocate with malloc, so the sanitizers still track every block.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace failing_new {
// Requests of more bytes than this fail with std::bad_alloc; 0 lets all pass.
inline std::size_t fail_above = 0;

inline void* allocate(std::size_t size) {
  if (fail_above != 0 && size > fail_above) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

// Lets requests above `bytes` fail while it lives.
class Limit {
 public:
  explicit Limit(std::size_t bytes) { fail_above = bytes; }
  ~Limit() { fail_above = 0; }
  Limit(const Limit&) = delete;
  Limit& operator=(const Limit&) = delete;
};
}  // namespace failing_new

void* operator new(std::size_t size) { return failing_new::allocate(size); }
void* operator new[](std::size_t size) { return failing_new::allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
