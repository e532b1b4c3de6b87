// What the live preview learns of a run of the tool: the notes and the error
// of its run report, each with the instruction file's line and the columns
// in it that it is about, as the tool itself gives them, and the run result
// that the page is sent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "run_report.h"
#include "run_result.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace {

// Runs the built tool in a folder of the test's own, beside a copy of the
// ring example.
class LiveReport : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(std::filesystem::path(VORTAPIX_SOURCE_DIR) / "examples/ring.bmp",
                               dir_.path() / "ring.bmp");
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override { std::filesystem::current_path(back_); }

  // The run's result as the page gets it.
  Json run(const std::string& instructions) {
    write_file("in.txt", instructions);
    result_ = run_tool(VORTAPIX_EXE, "in.txt", 1, 30000);
    RunResult run{result_.tables, {}, result_.report, result_.notes_left_out, result_.out};
    return run_result_json(run, instructions);
  }

  TempDir dir_;
  std::filesystem::path back_ = std::filesystem::current_path();
  ToolProcessResult result_;
};

TEST_F(LiveReport, TheErrorComesWithItsLineAndColumns) {
  const struct {
    const char* instructions;
    const char* error;
    int64_t line;
    Json from;  // null: the line as a whole
    Json to;
  } cases[] = {
      {"# c\n\n1 ring.bmp <x;y>\n3 a.bmp x;y\n", "Line 4: no \"<\" before the X expression", 4,
       nullptr, nullptr},
      {"1 ring.bmp <x;y>\n-5 ring.bmp <x;y>\n", "Line 2: negative point count -5", 2, 0, 2},
      // The bitmap's name, counted in UTF-16 code units: "ï" is two bytes, one unit.
      {"1 ring.bmp <x;y>\n1 r\xC3\xAFng.bmp <x;y>\n",
       "Could not open bitmap r\xC3\xAFng.bmp of the point set in line 2: No such file or "
       "directory",
       2, 2, 10},
      // An expression that fails at a point: the character the evaluator names.
      {"40 ring.bmp <x;y>\n\n20 ring.bmp <x/0;1>\n",
       "Improper X component in x/0\nDivide by zero at char 2\nPoint=40 X=", 3, 15, 16},
      // An unknown name: the whole name.
      {"1 ring.bmp <x;y+speed*2>\n", "Improper Y component in y+speed*2\nUnknown variable", 1, 16,
       21},
      // A value out of range: the whole expression.
      {"1 ring.bmp <x*1000;y>\n", "Improper X component in x*1000\nValue ", 1, 12, 18},
      // The set that takes the total past the limit: its count.
      {"3000 ring.bmp <x;y>\n# c\n3000 ring.bmp <x;y>\n", "Points limit exceeded!\nLine 3: ", 3, 0,
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instructions);
    const Json result = run(c.instructions);
    EXPECT_FALSE(result_.ok);
    EXPECT_TRUE(result["tables"].is_null());
    ASSERT_FALSE(result["messages"].empty());
    const Json& error = result["messages"].back();
    const std::string text = error["text"];
    EXPECT_EQ(error["kind"], "error");
    EXPECT_TRUE(text.starts_with(c.error)) << text;
    EXPECT_EQ(error["line"], c.line);
    EXPECT_EQ(error["from"], c.from);
    EXPECT_EQ(error["to"], c.to);
    // The same words as on standard error, for a person.
    EXPECT_NE(result_.err.find("\nERROR: " + text + "\n"), std::string::npos);
  }
}

TEST_F(LiveReport, NotesComeInOrderWithTheirLines) {
  const Json result = run("  4 ring.bmp <x;y>\nl00 ring.bmp <x;y>\n0 end\n5 ring.bmp <x;y>\n");
  EXPECT_TRUE(result_.ok);
  EXPECT_TRUE(result["tables"].is_string());
  const Json expected = Json::parse(R"([
    {"kind": "note", "line": 1, "from": null, "to": null,
     "text": "line 1 starts with a blank and is skipped, but looks like a point set"},
    {"kind": "note", "line": 2, "from": null, "to": null,
     "text": "line 2 ends the list of point sets (it does not start with a number): the 2 set lines after it are not used"},
    {"kind": "note", "line": null, "from": null, "to": null,
     "text": "instruction file in.txt has no point set: the tables are all zero"}])");
  EXPECT_EQ(result["messages"], expected);
}

// The columns are counted in the text the run read: a text that has no such
// line (it could not be read, or changed) gives no columns.
TEST(RunResult, ColumnsBeyondTheTextNameNoPlace) {
  const RunResult run{"", {}, {{ReportKind::kError, 2, {4, 7}, "Line 2: ..."}}, 0, ""};
  for (const char* text : {"", "1 a.bmp <x;y>\n", "1 a.bmp <x;y>\nab\n"}) {
    const Json error = run_result_json(run, text)["messages"][0];
    EXPECT_TRUE(error["from"].is_null() && error["to"].is_null()) << text;
    EXPECT_EQ(error["line"], 2);
  }
  const Json error =
      run_result_json(run, "\xEF\xBB\xBFskip\r\n-5\r  \xF0\x9F\x98\x80x\n")["messages"][0];
  // Line 2 as read: "-5  " and a character of two UTF-16 units, then "x".
  EXPECT_EQ(error["from"], 4);
  EXPECT_EQ(error["to"], 6);
}

// Bytes that are no UTF-8 count as the browser's decoder and the page's
// JSON writer show them: one replacement character for each broken-off
// sequence, and for each byte that starts none.
TEST(RunResult, ColumnsCountBrokenUtf8AsThePageShowsIt) {
  const struct {
    std::string before;  // the bytes before the place named
    int units;           // the UTF-16 code units they come to
  } cases[] = {
      {"\xC3\xAF", 1}, {"\xF0\x9F\x98\x80", 2}, {"\xE2\x82", 1}, {"\xF0\x9F\x98", 1},
      {"\xC0\xAF", 2}, {"\xED\xA0\x80", 3},     {"\xFF", 1},     {"\xE2\x82\xAC\xAC", 2},
  };
  for (const auto& c : cases) {
    const auto at = static_cast<int64_t>(c.before.size());
    const RunResult run{"", {}, {{ReportKind::kNote, 1, {at, at + 1}, "x"}}, 0, ""};
    const Json note = run_result_json(run, c.before + "x<")["messages"][0];
    EXPECT_EQ(note["from"], c.units) << testing::PrintToString(c.before);
    EXPECT_EQ(note["to"], c.units + 1) << testing::PrintToString(c.before);
  }
}

TEST_F(LiveReport, ARunThatWorksGivesItsTablesAsWritten) {
  const Json result = run("7ring.bmp <x/10;y/10>\n");
  ASSERT_TRUE(result_.ok);
  EXPECT_EQ(result["tables"], base64(result_.tables));
  EXPECT_EQ(result["used"], 7);
  // The glued count and name, in the note that reads them apart.
  EXPECT_EQ(result["messages"][0]["from"], 0);
  EXPECT_EQ(result["messages"][0]["to"], 9);
  EXPECT_NE(result["reports"].get<std::string>().find("Pointset at 0:"), std::string::npos);
}

// Thousands of notes fill the report far beyond what is kept of it: the
// error after them still comes, with a note of how many were left out.
TEST_F(LiveReport, TheErrorOutlastsAnyNumberOfNotes) {
  std::string instructions;
  for (int i = 0; i < 3000; ++i) instructions += " 1 ring.bmp <x;y>\n";
  instructions += "1 gone.bmp <x;y>\n";
  const Json result = run(instructions);
  const Json& messages = result["messages"];
  ASSERT_GE(messages.size(), 2u);
  EXPECT_LT(messages.size(), 3000u);
  EXPECT_EQ(messages.back()["kind"], "error");
  EXPECT_EQ(messages.back()["line"], 3001);
  EXPECT_TRUE(messages.back()["text"].get<std::string>().starts_with("Could not open bitmap gone"));
  const std::string left_out = messages[messages.size() - 2]["text"];
  EXPECT_TRUE(left_out.ends_with(" more notes of this run, not shown here")) << left_out;
  const auto shown = static_cast<std::size_t>(std::stoul(left_out)) + messages.size() - 2;
  EXPECT_EQ(shown, 3000u);
}

TEST(RunReportRecords, AnyTextReadsBackInPiecesOfAnySize) {
  const std::string report =
      "note 3 0 0 12\nline\nbreak 1\nerror 0 2 5 14\nERROR: 100% ok\nnote 7 0 0 20\ncut short";
  const std::vector<ReportRecord> records = read_report_records(report);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, ReportKind::kNote);
  EXPECT_EQ(records[0].line, 3);
  EXPECT_EQ(records[0].text, "line\nbreak 1");
  EXPECT_EQ(records[1].kind, ReportKind::kError);
  EXPECT_EQ(records[1].line, 0);
  EXPECT_EQ(records[1].columns, (LineColumns{2, 5}));
  EXPECT_EQ(records[1].text, "ERROR: 100% ok");
  ReportReader bytewise;
  for (const char c : report) bytewise.read(std::string_view(&c, 1));
  ASSERT_EQ(bytewise.records().size(), 2u);
  EXPECT_EQ(bytewise.records()[0].text, records[0].text);
  EXPECT_EQ(bytewise.records()[1].text, records[1].text);
  for (const char* bad : {"warning 1 0 0 1\nx\n", "note -1 0 0 1\nx\n", "note 1 0 0 5\nx\n",
                          "note 1 1\nx\n", "note 1 0 0 1 2\nx\n"})
    EXPECT_TRUE(read_report_records(bad).empty()) << bad;
}

TEST(RunReportRecords, NotesBeyondTheBoundAreCountedAndTheErrorKept) {
  ReportReader reader(10);
  reader.read(
      "note 1 0 0 6\nfirst.\nnote 2 0 0 6\nlater.\nnote 3 0 0 4\nlast\nerror 4 0 0 3\nend\n");
  ASSERT_EQ(reader.records().size(), 3u);
  EXPECT_EQ(reader.records()[0].text, "first.");
  EXPECT_EQ(reader.records()[1].text, "last");
  EXPECT_EQ(reader.records()[2].text, "end");
  EXPECT_EQ(reader.notes_left_out(), 1u);
}

}  // namespace
