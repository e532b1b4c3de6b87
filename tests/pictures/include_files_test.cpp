// The tables as source text: the C header built by real C and C++ compilers
// into a program that checks its entries, the NASM and 68000 lines assembled
// by nasm and GNU as and compared byte for byte with the table file, and the
// text on playing the tables, the same in every include file, the effects' guide
// (docs/effects.md) and the man pages.
#include "include_files.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "bmp16.h"
#include "preview_run.h"

using namespace preview_test;

namespace {

// Extremes of both ranges, an all-zero entry in the middle and a last entry
// that only has a row delta.
const std::vector<Entry> kEntries = {
    {40832, -32768, 25472, 32767}, {}, point(160, 100, 300, -45), {0, 0, 0, -1}};

// A table file name with line breaks, to show that the name in the comments
// cannot start a line of code.
const std::string kAwkwardName = "odd *\n#error x\n%error y\n.msc";

// Table files are named awkwardly unless a test says otherwise.
class IncludeFiles : public PreviewRun {
 protected:
  std::string table(const std::vector<Entry>& entries) {
    return PreviewRun::table(entries, kAwkwardName);
  }
};

// A program that includes the header and exits with 0 only when the count
// and the checked entries are right.
std::string checking_program(const std::string& header, int count,
                             const std::vector<std::pair<int, Entry>>& checks) {
  std::string text = "#include \"" + header + "\"\nint main(void) {\n  int wrong = 0;\n";
  text += "  wrong += MY_EFFECT_COUNT != " + std::to_string(count) + ";\n";
  text += "  wrong += sizeof my_effect_posX != " + std::to_string(2 * std::max(count, 1)) + ";\n";
  for (const auto& [k, e] : checks) {
    const std::string i = "[" + std::to_string(k) + "]";
    text += "  wrong += my_effect_posX" + i + " != " + std::to_string(e.posX) + ";\n";
    text += "  wrong += my_effect_delX" + i + " != " + std::to_string(e.delX) + ";\n";
    text += "  wrong += my_effect_posY" + i + " != " + std::to_string(e.posY) + ";\n";
    text += "  wrong += my_effect_delY" + i + " != " + std::to_string(e.delY) + ";\n";
  }
  return text + "  return wrong;\n}\n";
}

TEST_F(IncludeFiles, CHeaderCompilesCleanlyAsC99AndCxxWithTheUsedEntries) {
  const struct {
    const char* what;
    std::vector<Entry> entries;
    std::vector<std::string> options;
    int count;
    std::vector<std::pair<int, Entry>> checks;
  } cases[] = {
      {"used entries",
       kEntries,
       {},
       4,
       {{0, kEntries[0]}, {1, {}}, {2, kEntries[2]}, {3, kEntries[3]}}},
      {"--all", kEntries, {"--all"}, 4000, {{3, kEntries[3]}, {3999, {}}}},
      {"no entry in use", {}, {}, 0, {{0, {}}}},
  };
  const struct {
    const char* compiler;
    const char* source;
    const char* standard;
  } compilers[] = {{VORTAPIX_C_COMPILER, "check.c", "-std=c99"},
                   {VORTAPIX_CXX_COMPILER, "check.cpp", "-std=c++11"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {table(c.entries), path("my-effect.h")});
    const ProcessResult written = run(args);
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out,
              std::to_string(c.count) + " entries written to " + path("my-effect.h") + "\n");
    for (const auto& compiler : compilers) {
      SCOPED_TRACE(compiler.source);
      write_file(path(compiler.source), checking_program("my-effect.h", c.count, c.checks));
      const ProcessResult built = run_process(compiler.compiler,
                                              {compiler.standard, "-Wall", "-Wextra", "-pedantic",
                                               "-Werror", compiler.source, "-o", "check"},
                                              {.workdir = dir_.path().string()});
      ASSERT_EQ(built.status, 0) << built.err << read_file(path("my-effect.h"));
      EXPECT_EQ(run_process(path("check"), {}).status, 0) << "wrong entries";
    }
  }
}

// The used entries of each table of `file_bytes` (a table file of
// kEntries), one table after the other, as the include files hold them.
std::string used_entry_bytes(const std::string& file_bytes) {
  std::string bytes;
  for (int t = 0; t < 4; ++t) bytes += file_bytes.substr(t * 8000, 2 * kEntries.size());
  return bytes;
}

TEST_F(IncludeFiles, NasmLinesAssembleToTheTableFileBytes) {
  const std::string nasm = find_on_path("nasm");
  if (nasm.empty()) GTEST_SKIP() << "nasm is not installed";
  const std::string file_bytes = table_bytes(kEntries);
  const std::string used_bytes = used_entry_bytes(file_bytes);
  const struct {
    std::vector<Entry> entries;
    std::vector<std::string> options;
    const char* picture;
    std::string bytes;
  } cases[] = {
      {kEntries, {}, "my-effect.inc", used_bytes},
      {kEntries, {"--all"}, "my-effect.asm", file_bytes},
      {{}, {}, "my-effect.inc", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + (c.options.empty() ? "" : " --all"));
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {table(c.entries), path(c.picture)});
    const ProcessResult written = run(args);
    ASSERT_EQ(written.status, 0) << written.err;
    // A file that uses the labels and the count, as an effect's code would:
    // a wrong count adds bytes, or fails as a negative repeat.
    write_file(path("use.asm"), std::string("%include \"") + c.picture +
                                    "\"\ntimes my_effect_count * 2 - (my_effect_delX - "
                                    "my_effect_posX) db 0\n");
    const ProcessResult built = run_process(nasm, {"-f", "bin", "-o", "tables.bin", "use.asm"},
                                            {.workdir = dir_.path().string()});
    ASSERT_EQ(built.status, 0) << built.err << read_file(path(c.picture));
    EXPECT_EQ(built.err, "") << "no warnings";
    EXPECT_EQ(read_file(path("tables.bin")), c.bytes);
  }
}

TEST_F(IncludeFiles, M68kLinesAssembleToTheTableFileWordsBigEndian) {
  const std::string as = find_on_path("m68k-linux-gnu-as");
  const std::string objcopy = find_on_path("m68k-linux-gnu-objcopy");
  if (as.empty() || objcopy.empty()) {
    GTEST_SKIP() << "binutils-m68k-linux-gnu is not installed";
  }
  // The table file's bytes with every word's two bytes swapped.
  const auto big_endian = [](std::string bytes) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
  };
  const std::string file_bytes = table_bytes(kEntries);
  const std::string used_bytes = used_entry_bytes(file_bytes);
  const struct {
    std::vector<Entry> entries;
    std::vector<std::string> options;
    std::string bytes;
  } cases[] = {
      {kEntries, {}, big_endian(used_bytes)},
      {kEntries, {"--all"}, big_endian(file_bytes)},
      {{}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "used entries" : "--all");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {table(c.entries), path("my-effect.i")});
    const ProcessResult written = run(args);
    ASSERT_EQ(written.status, 0) << written.err;
    // One odd byte first: the include's `even` must align the words. The
    // count and the labels are used as an effect's code would use them.
    write_file(path("use.s"),
               "\tdc.b 1\n\tinclude my-effect.i\n"
               "\tdcb.b my_effect_count*2-(my_effect_delX-my_effect_posX),0\n");
    const ProcessResult built = run_process(as, {"--mri", "-I", ".", "-o", "use.o", "use.s"},
                                            {.workdir = dir_.path().string()});
    ASSERT_EQ(built.status, 0) << built.err << read_file(path("my-effect.i"));
    EXPECT_EQ(built.err, "") << "no warnings";
    ASSERT_EQ(run_process(objcopy, {"-O", "binary", "-j", ".text", "use.o", "use.bin"},
                          {.workdir = dir_.path().string()})
                  .status,
              0);
    EXPECT_EQ(read_file(path("use.bin")), std::string("\x01\x00", 2) + c.bytes);
  }
}

// The text of an include file's heading from its line "Playing the tables."
// to the end of the comment, without the comment marks (`lead`).
std::string playing_text(const std::string& file, const std::string& lead) {
  std::istringstream lines(file);
  std::string text;
  bool in_text = false;
  for (std::string line; std::getline(lines, line);) {
    in_text = in_text || line.starts_with(lead + "Playing the tables.");
    if (!in_text) continue;
    if (!line.starts_with(lead)) break;  // the text has no empty line
    text += line.erase(0, lead.size()) + "\n";
  }
  return text;
}

// The lines of `document` between the line `opening` and the next line
// `closing`, each with `indent` characters taken off and roff's escapes of
// '-' and '\\' undone.
std::string block_after(const std::string& document, const std::string& opening,
                        const std::string& closing, std::size_t indent) {
  std::istringstream lines(document);
  std::string text;
  bool in_block = false;
  for (std::string line; std::getline(lines, line);) {
    if (in_block && line == closing) break;
    if (in_block) {
      line.erase(0, std::min(line.size(), indent));
      for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
      for (std::size_t at; (at = line.find("\\e")) != std::string::npos;) line.replace(at, 2, "\\");
      text += line + "\n";
    }
    in_block = in_block || line == opening;
  }
  return text;
}

TEST_F(IncludeFiles, HowToPlayTheTablesReadsTheSameInEveryIncludeFileTheGuideAndTheManPages) {
  const std::string tables = table(kEntries);
  std::string text;
  for (const auto& [picture, lead] : {std::pair{"t.h", " * "}, {"t.inc", "; "}, {"t.i", "; "}}) {
    ASSERT_EQ(run({tables, path(picture)}).status, 0);
    const std::string heading = playing_text(read_file(path(picture)), lead);
    EXPECT_NE(heading, "") << picture;
    if (text.empty()) text = heading;
    EXPECT_EQ(heading, text) << picture;
  }
  const std::string source = VORTAPIX_SOURCE_DIR;
  // In the effects' guide the text stands in the indented block after its marker.
  std::string guide = read_file(source + "/docs/effects.md");
  guide = guide.substr(guide.find("<!-- contract -->"));
  EXPECT_EQ(block_after(guide, "<!-- contract -->", "", 4), text) << "docs/effects.md";
  // The manual pages of the build tree, made from the guide's text.
  for (const char* page : {"/vortapix.1", "/vortapix-preview.1"}) {
    std::string man = read_file(VORTAPIX_MAN_DIR + std::string(page));
    man = man.substr(man.find(".SH PLAYING THE TABLES"));
    EXPECT_EQ(block_after(man, ".EX", ".EE", 0), text) << page;
  }
}

// Two sets, the second named and written to break out of a comment: its
// lines are 2 and 4 of the file, its entries 1 to 3.
const std::string kSetsFile =
    "# sets\n1 a.bmp <x;y>\n\n3 */#error.bmp <x*/1/*;y?\?/>\n0 end\n9 never.bmp <x;y>\n";

TEST_F(IncludeFiles, SetConstantsCompileAndAssemble) {
  write_file(path("in.txt"), kSetsFile);
  // The sets' bitmaps, for the colour tables: lit all over, as the preview
  // opens them from the folder it runs in.
  std::filesystem::create_directories(dir_.path() / "*");
  for (const char* name : {"a.bmp", "*/#error.bmp"}) {
    const BitmapPtr bitmap(bmp_create(320, 200, 4));
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) bmp_putpixel(bitmap.get(), x, y, 9);
    ASSERT_EQ(bmp_save(bitmap.get(), path(name).c_str(), 0), 1);
  }
  const RunOptions in_dir{.workdir = dir_.path().string()};
  const std::string tables = table(kEntries);
  const std::string sets_checks =
      "  wrong += MY_EFFECT_SETS != 2;\n"
      "  wrong += MY_EFFECT_SET0_FIRST != 0 || MY_EFFECT_SET0_COUNT != 1 || MY_EFFECT_SET0_LINE "
      "!= 2;\n"
      "  wrong += MY_EFFECT_SET1_FIRST != 1 || MY_EFFECT_SET1_COUNT != 3 || MY_EFFECT_SET1_LINE "
      "!= 4;\n";
  const ProcessResult written =
      run({"--sets", path("in.txt"), tables, path("my-effect.h")}, in_dir);
  ASSERT_EQ(written.status, 0) << written.err;
  std::string program = checking_program("my-effect.h", 4, {{3, kEntries[3]}});
  program.insert(program.find("  return wrong;"), sets_checks);
  write_file(path("check.c"), program);
  const ProcessResult built = run_process(
      VORTAPIX_C_COMPILER,
      {"-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "check.c", "-o", "check"},
      {.workdir = dir_.path().string()});
  ASSERT_EQ(built.status, 0) << built.err << read_file(path("my-effect.h"));
  EXPECT_EQ(run_process(path("check"), {}).status, 0) << "wrong constants";

  const std::string nasm = find_on_path("nasm");
  if (nasm.empty()) GTEST_SKIP() << "nasm is not installed";
  ASSERT_EQ(run({"--sets", path("in.txt"), tables, path("my-effect.inc")}, in_dir).status, 0);
  write_file(path("use.asm"),
             "%include \"my-effect.inc\"\nconstants: dw my_effect_sets, my_effect_set0_first, "
             "my_effect_set0_count, my_effect_set0_line, my_effect_set1_first, "
             "my_effect_set1_count, my_effect_set1_line\n");
  const ProcessResult assembled = run_process(nasm, {"-f", "bin", "-o", "tables.bin", "use.asm"},
                                              {.workdir = dir_.path().string()});
  ASSERT_EQ(assembled.status, 0) << assembled.err << read_file(path("my-effect.inc"));
  EXPECT_EQ(assembled.err, "") << "no warnings";
  const std::string bytes = read_file(path("tables.bin"));
  EXPECT_EQ(bytes.substr(bytes.size() - 14), std::string("\2\0\0\0\1\0\2\0\1\0\3\0\4\0", 14));

  // The 68000 lines carry the same constants.
  const std::string as = find_on_path("m68k-linux-gnu-as");
  const std::string objcopy = find_on_path("m68k-linux-gnu-objcopy");
  if (as.empty() || objcopy.empty()) GTEST_SKIP() << "binutils-m68k-linux-gnu is not installed";
  ASSERT_EQ(run({"--sets", path("in.txt"), tables, path("my-effect.i")}, in_dir).status, 0);
  write_file(path("use.s"),
             "\tinclude my-effect.i\n\tdc.w my_effect_sets,my_effect_set0_first,"
             "my_effect_set0_count,my_effect_set0_line,my_effect_set1_first,"
             "my_effect_set1_count,my_effect_set1_line\n");
  const RunOptions here{.workdir = dir_.path().string()};
  const ProcessResult built68k =
      run_process(as, {"--mri", "-I", ".", "-o", "use.o", "use.s"}, here);
  ASSERT_EQ(built68k.status, 0) << built68k.err << read_file(path("my-effect.i"));
  EXPECT_EQ(built68k.err, "") << "no warnings";
  ASSERT_EQ(run_process(objcopy, {"-O", "binary", "-j", ".text", "use.o", "use.bin"}, here).status,
            0);
  const std::string words = read_file(path("use.bin"));
  EXPECT_EQ(words.substr(words.size() - 14), std::string("\0\2\0\0\0\1\0\2\0\1\0\3\0\4", 14));
}

// The sets alone need no bitmap: where one does not load, the include files
// are written without their colour tables and say why, while pictures in the
// bitmaps' colours cannot be drawn.
TEST_F(IncludeFiles, ABitmapThatDoesNotLoadLeavesOutTheColourTablesAlone) {
  write_file(path("in.txt"), kSetsFile);
  const BitmapPtr bitmap(bmp_create(320, 200, 4));
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) bmp_putpixel(bitmap.get(), x, y, 9);
  ASSERT_EQ(bmp_save(bitmap.get(), path("a.bmp").c_str(), 0), 1);  // set 1's is missing
  const RunOptions in_dir{.workdir = dir_.path().string()};
  const std::string tables = table(kEntries);
  const std::string why =
      "set 1 (line 4): cannot open bitmap '*/#error.bmp': No such file or "
      "directory\n";
  for (const char* name : {"e.h", "e.inc", "e.i"}) {
    SCOPED_TRACE(name);
    const ProcessResult r = run({"--sets", path("in.txt"), tables, path(name)}, in_dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.ends_with("\nvortapix-preview: the colour tables are left out of '" +
                                path(name) + "': " + why))
        << r.err;
    const std::string text = read_file(path(name));
    EXPECT_NE(text.find(name == std::string("e.h") ? "E_SET1_LINE 4" : "e_set1_line equ 4"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("_palette"), std::string::npos) << text;
  }
  const ProcessResult drawn =
      run({"--sets", path("in.txt"), "--bitmap-colours", tables, path("e.gif")}, in_dir);
  EXPECT_EQ(drawn.status, 1);
  EXPECT_TRUE(drawn.err.ends_with("\nvortapix-preview: " + why)) << drawn.err;
  EXPECT_FALSE(std::filesystem::exists(path("e.gif")));
}

// Two headers whose names differ only in letter case have guards of their
// own, so one program can include both.
TEST_F(IncludeFiles, HeadersOfDifferentNamesCanBeIncludedTogether) {
  const std::string tables = table(kEntries);
  for (const char* header : {"fx.h", "FX.h"}) ASSERT_EQ(run({tables, path(header)}).status, 0);
  write_file(path("both.c"),
             "#include \"fx.h\"\n#include \"FX.h\"\n"
             "int main(void) { return fx_posX[0] != FX_posX[0]; }\n");
  const ProcessResult built =
      run_process(VORTAPIX_C_COMPILER, {"-std=c99", "-Wall", "-Werror", "both.c", "-o", "both"},
                  {.workdir = dir_.path().string()});
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(run_process(path("both"), {}).status, 0);
}

TEST(IncludeFileNames, DifferentNamesGiveDifferentGuards) {
  const std::vector<std::string> names = {"fx.h",  "FX.h",  "fX.h",   "fx.H",   "f_x.h",
                                          "f.x.h", "f-x.h", "f__x.h", "f_0x.h", "f_X66x.h"};
  std::set<std::string> guards;
  for (const std::string& name : names) {
    const std::string guard = header_guard("out/" + name);
    EXPECT_EQ(guard.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"), std::string::npos)
        << guard;
    guards.insert(guard);
  }
  EXPECT_EQ(guards.size(), names.size());
  EXPECT_EQ(header_guard("my_effect.h"), "VORTAPIX_MY__EFFECT_0H");
}

TEST(IncludeFileNames, PrefixIsAnIdentifierMadeFromTheFileName) {
  const struct {
    const char* picture;
    const char* prefix;
  } cases[] = {
      {"explode.h", "explode"},
      {"out/my-effect.inc", "my_effect"},
      {"3d ring.asm", "vortapix_3d_ring"},
      {"dir.x/a.b.h", "a_b"},
      {".h", "vortapix"},
      {"_x.h", "vortapix__x"},
      {"Tables_2.INC", "Tables_2"},
  };
  for (const auto& c : cases) EXPECT_EQ(table_prefix(c.picture), c.prefix) << c.picture;
}

}  // namespace
