/*
 * Searches kPictureKinds in order, by kind or by a name's lower-cased extension.
 */
#include "picture_kinds.h"

#include <cctype>
#include <string>

const PictureKindEntry& entry_of(PictureKind kind) {
  for (const PictureKindEntry& entry : kPictureKinds)
    if (entry.kind == kind) return entry;
  return kPictureKinds.front();
}

std::optional<PictureKind> picture_kind(std::string_view name) {
  const std::size_t dot = name.find_last_of('.');
  // A slash after the last dot puts that dot in a folder's name: "out.d/fx" has no extension.
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Unused extension and alias slots are empty strings, so "fx." would otherwise match the first
  // entry, kAnimation.
  if (extension.empty()) return std::nullopt;
  for (const PictureKindEntry& entry : kPictureKinds) {
    if (extension == entry.alias) return entry.kind;
    for (const std::string_view known : entry.extensions)
      if (extension == known) return entry.kind;
  }
  return std::nullopt;
}
