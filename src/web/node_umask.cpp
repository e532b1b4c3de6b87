// The browser build's C library starts with the file creation mask 0777,
// which would give every file the tool makes no permissions at all; the
// Node.js command takes the mask of the process it runs in, as a native
// program inherits it.
#include <emscripten.h>
#include <sys/stat.h>

namespace {

struct ProcessMask {
  ProcessMask() {
    ::umask(static_cast<mode_t>(EM_ASM_INT({ return process.umask(); })));
  }
};
[[maybe_unused]] const ProcessMask process_mask;

}  // namespace
