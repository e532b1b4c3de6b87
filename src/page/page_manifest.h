// One asset of the pages, as the manifest (page_assets.cmake) lists it and
// page_assets.h holds it: its file name, the pages it goes into and its text.
#pragma once

#include <string_view>

// The pages an asset goes into, and kBuiltAsset for one that the browser build
// makes and hands to the composer (its text here is empty).
enum PageFlag : unsigned {
  kPlayerPage = 1u << 0,
  kLivePage = 1u << 1,
  kStudioPage = 1u << 2,
  kBuiltAsset = 1u << 3,
};

struct PageAsset {
  std::string_view file;
  unsigned pages;
  std::string_view text;
};
