// The reasons that the Node.js command gives for a failed system call, as
// the native programs give them. The browser build's C library words some
// of them its own way ("Symbolic link loop" where the native tool says "Too
// many levels of symbolic links"); the link (--wrap=strerror) sends every
// call of strerror here, and the library's own text stands for the rest.
#include <array>
#include <cerrno>
#include <cstring>

extern "C" char* __real_strerror(int error);

namespace {

struct Reason {
  int error;
  const char* text;
};

// The native wording of every reason that the two libraries word apart.
constexpr std::array kNativeReasons{
    Reason{EBUSY, "Device or resource busy"},
    Reason{ECHILD, "No child processes"},
    Reason{EDEADLK, "Resource deadlock avoided"},
    Reason{EDOM, "Numerical argument out of domain"},
    Reason{EDQUOT, "Disk quota exceeded"},
    Reason{EILSEQ, "Invalid or incomplete multibyte or wide character"},
    Reason{EIO, "Input/output error"},
    Reason{ELOOP, "Too many levels of symbolic links"},
    Reason{EMFILE, "Too many open files"},
    Reason{ENAMETOOLONG, "File name too long"},
    Reason{ENOMEM, "Cannot allocate memory"},
    Reason{ENOTSUP, "Operation not supported"},
    Reason{ENOTTY, "Inappropriate ioctl for device"},
    Reason{EOVERFLOW, "Value too large for defined data type"},
    Reason{ERANGE, "Numerical result out of range"},
    Reason{ESPIPE, "Illegal seek"},
    Reason{ETIMEDOUT, "Connection timed out"},
    Reason{EXDEV, "Invalid cross-device link"},
};

}  // namespace

extern "C" char* __wrap_strerror(int error) {
  for (const Reason& reason : kNativeReasons)
    if (reason.error == error) return const_cast<char*>(reason.text);
  return __real_strerror(error);
}
