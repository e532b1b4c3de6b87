// Bitmap allocations that the system refuses. The program caps the memory it
// may allocate: under AddressSanitizer through its allocator options (a
// request above the cap returns null, as the C library's would), elsewhere
// through the address-space limit while a test runs. Every request below
// stays untouched, so nothing of the capped memory is ever made resident.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>

#include "bmp16.h"
#include "le.h"
#include "test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORTAPIX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORTAPIX_ASAN 1
#endif
#endif

#ifdef VORTAPIX_ASAN
// The cap is 1536 MiB, for each request.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=1536";
}
#endif

namespace {

#ifdef VORTAPIX_ASAN
struct MemoryCap {  // the cap holds for the whole program
  MemoryCap() {}
  ~MemoryCap() {}
};
#else
constexpr uint64_t kCapMb = 1536;  // beyond what the process holds now

// The address space in use now, from /proc/self/statm (in pages).
uint64_t address_space_in_use() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

class MemoryCap {
 public:
  MemoryCap() {
    if (::getrlimit(RLIMIT_AS, &old_) != 0) std::abort();
    rlimit capped = old_;
    capped.rlim_cur = address_space_in_use() + (kCapMb << 20);
    if (::setrlimit(RLIMIT_AS, &capped) != 0) std::abort();
  }
  ~MemoryCap() { ::setrlimit(RLIMIT_AS, &old_); }
  MemoryCap(const MemoryCap&) = delete;
  MemoryCap& operator=(const MemoryCap&) = delete;

 private:
  rlimit old_{};
};
#endif

TEST(BitmapAllocation, ABlockBeyondTheMemoryGivesNull) {
  const MemoryCap cap;
  EXPECT_EQ(bmp_create(65536, 65536, 4), nullptr);  // 2 GiB of rows
}

TEST(BitmapAllocation, ARowTableBeyondTheMemoryGivesNullAndReleasesTheBlock) {
  const MemoryCap cap;
  // 1 GiB of rows fits, its table of 2^28 row pointers (2 GiB) does not.
  EXPECT_EQ(bmp_create(1, 1 << 28, 1), nullptr);
  // Had the block been kept, a second one of that size would not fit beside it.
  Bitmap again(bmp_create(65536, 32768, 4));  // 1 GiB of rows, 256 KiB of table
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->linewidth, 32768u);
}

TEST(BitmapAllocation, AShortFileThatClaimsTooMuchMemoryLoadsAsNull) {
  TempDir dir;
  Bytes header(54, 0);
  header[0] = 'B';
  header[1] = 'M';
  store_le32(&header[10], 54);
  store_le32(&header[14], 40);
  store_le32(&header[18], 65536);
  store_le32(&header[22], 65536);
  store_le16(&header[26], 1);
  store_le16(&header[28], 4);
  write_bytes(dir.file("claims.bmp"), header);

  const MemoryCap cap;
  EXPECT_EQ(bmp_load(dir.file("claims.bmp").c_str()), nullptr);
}

}  // namespace
