#include "visible_text.h"

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character at the start of `text`
// (overlong forms, surrogates and values beyond U+10FFFF are not), or 0.
std::size_t utf8_length(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  uint32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!is_continuation(byte)) return 0;
    value = value << 6 | (byte & 0x3F);
  }
  constexpr std::array<uint32_t, 5> kSmallest{0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF) return 0;
  if (value >= 0xD800 && value <= 0xDFFF) return 0;
  return length;
}

bool is_c1_control(std::string_view character) {
  return character.size() == 2 && static_cast<unsigned char>(character[0]) == 0xC2 &&
         static_cast<unsigned char>(character[1]) <= 0x9F;
}

// Hands each piece of the visible form to `put`, which returns false on a
// failed write; the walk stops there.
template <typename Put>
bool walk_visible(std::string_view text, Layout layout, Put&& put) {
  constexpr char kHex[] = "0123456789abcdef";
  auto escape_byte = [&](unsigned char byte) {
    const char escape[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    return put(std::string_view(escape, sizeof escape));
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      std::size_t end = i;
      while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x20 &&
             static_cast<unsigned char>(text[end]) < 0x7F)
        ++end;
      if (!put(text.substr(i, end - i))) return false;
      i = end;
      continue;
    }
    bool written = true;
    std::size_t length = 1;
    if (byte == '\n') {
      written = put(layout == Layout::kEscaped ? "\\n" : "\n");
    } else if (byte == '\t') {
      written = put(layout == Layout::kTabsAndLinesKept ? "\t" : "\\t");
    } else if (byte == '\r') {
      written = put("\\r");
    } else if (byte < 0x80) {
      written = escape_byte(byte);
    } else if ((length = utf8_length(text.substr(i))) == 0) {
      length = 1;
      written = escape_byte(byte);
    } else if (is_c1_control(text.substr(i, length))) {
      written = escape_byte(byte) && escape_byte(static_cast<unsigned char>(text[i + 1]));
    } else {
      written = put(text.substr(i, length));
    }
    if (!written) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::string visible_text(std::string_view text, Layout layout) {
  std::string visible;
  visible.reserve(text.size());
  walk_visible(text, layout, [&visible](std::string_view piece) {
    visible += piece;
    return true;
  });
  return visible;
}

bool put_visible_text(std::FILE* out, std::string_view text, Layout layout) {
  return walk_visible(text, layout, [out](std::string_view piece) {
    return std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
  });
}

// A message that fits the buffer needs no memory, since running out of it
// is one of the failures the fatal exit reports; a longer one is formatted
// into memory of its own, and cut to the buffer when there is none.
void put_visible_format(std::FILE* out, const char* format, va_list args) {
  std::array<char, 16384> text;
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(text.data(), text.size(), format, args);
  if (length < 0) {
    va_end(again);
    return;
  }
  const auto size = static_cast<std::size_t>(length);
  if (size < text.size()) {
    va_end(again);
    put_visible_text(out, std::string_view(text.data(), size), Layout::kTabsAndLinesKept);
    return;
  }
  char* whole = static_cast<char*>(std::malloc(size + 1));
  if (whole) std::vsnprintf(whole, size + 1, format, again);
  va_end(again);
  put_visible_text(out, whole ? std::string_view(whole, size) : std::string_view(text.data()),
                   Layout::kTabsAndLinesKept);
  std::free(whole);
}
