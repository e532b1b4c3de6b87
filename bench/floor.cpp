// The floor of a vortapix run: the same input and output work, and the same
// maths computed as compiled C++. Reads the instruction file and every bitmap
// it names whole, computes each set's X and Y expressions natively for as
// many points as the set asks for, and writes the four tables as one table
// file the way the tool writes it (a temporary file, synced, renamed over the
// old one, the folder synced). Comparing a real run with this shows what
// placement, reading the expressions and evaluating them cost on top.
//
// It knows the expressions of bench/run_tool_bench.sh only, and fails on
// any other.
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "safe_output.h"
#include "table_format.h"

namespace {

using Maths = double (*)(double x, double y);

struct Known {
  const char* text;
  Maths maths;
};

// The X and Y texts of 20, 60 and 120 characters that the bench script uses.
const std::array<Known, 6> kKnown = {{
    {"sin(x/20)*3+cos(y/9)",
     [](double x, double y) { return std::sin(x / 20) * 3 + std::cos(y / 9); }},
    {"cos(x/25)*2-sin(y/7)",
     [](double x, double y) { return std::cos(x / 25) * 2 - std::sin(y / 7); }},
    {"sin(x/20)*3+cos(y/15)*2-sqrt(x*x+y*y)/40+atan(y/(x+0.5))*1.5",
     [](double x, double y) {
       return std::sin(x / 20) * 3 + std::cos(y / 15) * 2 - std::sqrt(x * x + y * y) / 40 +
              std::atan(y / (x + 0.5)) * 1.5;
     }},
    {"cos(x/25)*2-sin(y/30)*3+sqrt(x*x+y*y)/50-floor(x/100)+y/90.0",
     [](double x, double y) {
       return std::cos(x / 25) * 2 - std::sin(y / 30) * 3 + std::sqrt(x * x + y * y) / 50 -
              std::floor(x / 100) + y / 90.0;
     }},
    {"sin(x/20)*3+cos(y/15)*2-sqrt(x*x+y*y)/40+atan(y/(x+0.5))*2+abs(x)/200-tanh(y/"
     "40)*2+exp(-abs(x)/"
     "80)+ln(abs(y)+1)/4-x%7/10",
     [](double x, double y) {
       return std::sin(x / 20) * 3 + std::cos(y / 15) * 2 - std::sqrt(x * x + y * y) / 40 +
              std::atan(y / (x + 0.5)) * 2 + std::fabs(x) / 200 - std::tanh(y / 40) * 2 +
              std::exp(-std::fabs(x) / 80) + std::log(std::fabs(y) + 1) / 4 - std::fmod(x, 7) / 10;
     }},
    {"cos(x/25)*2-sin(y/30)*3+sqrt(x*x+y*y)/50-floor(x/100)+sinh(x/160)-cosh(y/200)+(x^2+y^2)^0.5/"
     "600+sgn(y)*0.5-log(abs(x)+1)",
     [](double x, double y) {
       const double sign = y == 0 ? 0 : y > 0 ? 1 : -1;
       return std::cos(x / 25) * 2 - std::sin(y / 30) * 3 + std::sqrt(x * x + y * y) / 50 -
              std::floor(x / 100) + std::sinh(x / 160) - std::cosh(y / 200) +
              std::pow(std::pow(x, 2) + std::pow(y, 2), 0.5) / 600 + sign * 0.5 -
              std::log10(std::fabs(x) + 1);
     }},
}};

Maths find(const std::string& text) {
  for (const Known& k : kKnown) {
    if (text == k.text) return k.maths;
  }
  return nullptr;
}

std::string slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

PositionTable pos_x{};
DeltaTable del_x{};
PositionTable pos_y{};
DeltaTable del_y{};

// Points spread over the screen, in place of the tool's placement.
void compute_set(int first, int count, Maths x_maths, Maths y_maths) {
  for (int i = first; i < first + count && i < kTableEntries; ++i) {
    const int column = i * 37 % 320;
    const int row = i * 53 % 200;
    pos_x[i] = static_cast<uint16_t>(column * 128);
    pos_y[i] = static_cast<uint16_t>(row * 128);
    const double x = column - 160.0;
    const double y = 100.0 - row;
    del_x[i] = static_cast<int16_t>(x_maths(x, y) * 128.0);
    del_y[i] = static_cast<int16_t>(y_maths(x, y) * -128.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: vortapix-floor <infile> <outfile>\n", stderr);
    return 1;
  }
  std::istringstream lines(slurp(argv[1]));
  int first = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#' || line[0] == ' ' || line[0] == '\t') continue;
    std::istringstream fields(line);
    int count = 0;
    std::string bitmap;
    if (!(fields >> count >> bitmap) || count == 0) continue;
    const std::size_t open = line.find('<');
    const std::size_t semicolon = line.find(';', open);
    const std::size_t close = line.find('>', semicolon);
    if (open == std::string::npos || semicolon == std::string::npos || close == std::string::npos) {
      std::fprintf(stderr, "vortapix-floor: no <X;Y> in: %s\n", line.c_str());
      return 1;
    }
    const Maths x_maths = find(line.substr(open + 1, semicolon - open - 1));
    const Maths y_maths = find(line.substr(semicolon + 1, close - semicolon - 1));
    if (x_maths == nullptr || y_maths == nullptr) {
      std::fprintf(stderr, "vortapix-floor: expressions it does not know in: %s\n", line.c_str());
      return 1;
    }
    if (slurp(bitmap).empty()) {
      std::fprintf(stderr, "vortapix-floor: cannot read %s\n", bitmap.c_str());
      return 1;
    }
    compute_set(first, count, x_maths, y_maths);
    first += count;
  }
  std::vector<uint8_t> bytes(kTableFileSize);
  encode_table_file(pos_x, del_x, pos_y, del_y, bytes.data());
  SafeOutput out;
  if (!out.open(argv[2])) {
    std::fprintf(stderr, "vortapix-floor: %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size() || !out.commit()) {
    const int error = errno;
    out.discard();
    std::fprintf(stderr, "vortapix-floor: %s: %s\n", argv[2], std::strerror(error));
    return 1;
  }
  return 0;
}
