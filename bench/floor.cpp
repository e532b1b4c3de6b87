// The floor of a vortapix run: the same input and output work with nothing
// computed. Reads the instruction file and every bitmap it names whole, then
// writes a table file's worth of bytes. Comparing a real run with this shows what
// placement and evaluation cost on top of process start and file access.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "table_format.h"

namespace {

std::string slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: vortapix-floor <infile> <outfile>\n", stderr);
    return 1;
  }
  std::istringstream lines(slurp(argv[1]));
  std::size_t bytes_read = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#' || line[0] == ' ' || line[0] == '\t') continue;
    std::istringstream fields(line);
    int count = 0;
    std::string bitmap;
    if (fields >> count >> bitmap && count != 0) bytes_read += slurp(bitmap).size();
  }
  const std::vector<char> tables(kTableFileSize, static_cast<char>(bytes_read & 1));
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) return 1;
  const bool ok = std::fwrite(tables.data(), 1, tables.size(), out) == tables.size();
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
