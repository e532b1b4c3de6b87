// The output file: the four motion tables as one table file, laid out as
// table_format.h describes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "safe_output.h"
#include "table_output.h"
#include "utils.h"
#include "visible_text.h"
#include "vortapix.h"

PositionTable MSCposX{};
DeltaTable MSCdelX{};
PositionTable MSCposY{};
DeltaTable MSCdelY{};

void export_MSC(const char* outfile) {
  std::vector<uint8_t> bytes(kTableFileSize);
  encode_table_file(MSCposX, MSCdelX, MSCposY, MSCdelY, bytes.data());

  // The previous output survives any failure: the new one replaces it only
  // once it has been written and closed completely.
  SafeOutput out;
  if (!out.open(outfile)) {
    if (out.kept_being_replaced())
      quit("Could not create output file %s: another program replaced it each time it was opened",
           outfile);
    quit("Could not create output file %s: %s", outfile, std::strerror(errno));
  }
  keep_what_tables_must_not_replace(out, outfile, bytes);
  // quit runs no destructors, so a failed output is given up before it.
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size() || !out.commit()) {
    const int error = errno;
    out.discard();
    quit("Could not write output file %s: %s", outfile, std::strerror(error));
  }
  if (!out.backup().empty())
    std::fprintf(stderr, "kept the previous %s as %s\n", visible_text(outfile).c_str(),
                 visible_text(out.backup()).c_str());
}
