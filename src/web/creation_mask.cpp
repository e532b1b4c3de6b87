// The browser build's C library starts with the file creation mask 0777,
// which would give every file the tool makes no permissions at all, so that
// neither the tool nor the page could read them back. Under Node.js the
// program takes the mask of the process it runs in, as a native program
// inherits it; in a browser, which has no such process, the usual 022.
#include <emscripten.h>
#include <sys/stat.h>

namespace {

struct CreationMask {
  CreationMask() {
    // 18 is 022: what the JavaScript of this build reads has no octal.
    ::umask(static_cast<mode_t>(EM_ASM_INT(
        { return typeof process == 'object' && process.umask ? process.umask() : 18; })));
  }
};
[[maybe_unused]] const CreationMask creation_mask;

}  // namespace
