// The four tables of a table file, read here byte by byte rather than with
// the programs' own decoder, so that a test of a program checks its tables
// against an independent reading of the file: four tables of 4000 entries,
// each a 16-bit little-endian integer, positions unsigned, deltas signed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct Tables {
  std::array<uint16_t, 4000> posX{}, posY{};
  std::array<int16_t, 4000> delX{}, delY{};
};

// The tables of the 32,000 bytes of a table file; fewer bytes throw
// std::out_of_range.
inline Tables decode_tables(const std::string& bytes) {
  Tables t;
  auto entry = [&bytes](std::size_t table, std::size_t i) {
    const std::size_t at = table * 8000 + 2 * i;
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(at)) |
                                 (static_cast<uint8_t>(bytes.at(at + 1)) << 8));
  };
  for (std::size_t i = 0; i < 4000; ++i) {
    t.posX[i] = entry(0, i);
    t.delX[i] = static_cast<int16_t>(entry(1, i));
    t.posY[i] = entry(2, i);
    t.delY[i] = static_cast<int16_t>(entry(3, i));
  }
  return t;
}
