// The entries as CSV: the header line
//
//   entry,column,row,column_delta,row_delta,column_raw,row_raw,column_delta_raw,row_delta_raw
//
// with ",set,set_line" after it when the point sets are given, then one line
// an entry: its index, its position and delta in pixels (in_pixels), the
// same four in 1/128 pixel, and its set and the set's line (both empty for
// an entry no set covers). Lines end in a line feed alone.
#include "csv_file.h"

#include <cstdlib>
#include <vector>

std::string in_pixels(int32_t raw) {
  const int64_t magnitude = std::llabs(raw);
  std::string text = (raw < 0 ? "-" : "") + std::to_string(magnitude / kSubpixelsPerPixel);
  // A sub-pixel is 0.0078125 pixel, so every fraction has at most seven decimals.
  static_assert(kSubpixelsPerPixel * 78125 == 10'000'000);
  int64_t fraction = magnitude % kSubpixelsPerPixel * 78125;
  if (fraction == 0) return text;
  std::string decimals(7, '0');
  for (auto digit = decimals.rbegin(); digit != decimals.rend(); ++digit, fraction /= 10) {
    *digit = static_cast<char>('0' + fraction % 10);
  }
  decimals.erase(decimals.find_last_not_of('0') + 1);
  return text + '.' + decimals;
}

void write_csv(FILE* out, const MotionTables& tables, int used, const PointSets* sets) {
  std::fputs(
      "entry,column,row,column_delta,row_delta,"
      "column_raw,row_raw,column_delta_raw,row_delta_raw",
      out);
  std::fputs(sets ? ",set,set_line\n" : "\n", out);
  const std::vector<int> owners = sets ? set_of_entries(*sets, used) : std::vector<int>();
  for (int k = 0; k < used; ++k) {
    const int32_t raw[] = {tables.posX[k], tables.posY[k], tables.delX[k], tables.delY[k]};
    std::string line = std::to_string(k);
    for (const int32_t value : raw) line += ',' + in_pixels(value);
    for (const int32_t value : raw) line += ',' + std::to_string(value);
    if (sets) {
      const int set = owners[static_cast<std::size_t>(k)];
      line += set < 0 ? std::string(",,")
                      : ',' + std::to_string(set) + ',' +
                            std::to_string(sets->runs[static_cast<std::size_t>(set)].line);
    }
    line += '\n';
    std::fputs(line.c_str(), out);
  }
}
