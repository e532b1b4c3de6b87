// Shared by the sources of the bitmap library only.
#pragma once

#include <memory>

#include "bmp16.h"

// Owns a bitmap while it is being built or checked, so that every early
// return releases it; release() hands it to the caller.
struct BitmapDeleter {
  void operator()(BITMAP16* bmp) const noexcept { bmp_free(bmp); }
};
using BitmapPtr = std::unique_ptr<BITMAP16, BitmapDeleter>;
