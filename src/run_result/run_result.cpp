#include "run_result.h"

#include <algorithm>
#include <cstdint>

#include "table_format.h"

namespace {

// Line `number` (from 1) of the instruction file's text as the reader takes
// it: a byte order mark at the start skipped, carriage returns dropped, a
// Ctrl-Z ending the text. Empty when the text has no such line.
std::string line_of(std::string_view text, int64_t number) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  text = text.substr(0, text.find('\x1A'));
  for (int64_t n = 1; n < number; ++n) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return "";
    text.remove_prefix(end + 1);
  }
  std::string line;
  for (const char c : text.substr(0, text.find('\n')))
    if (c != '\r') line += c;
  return line;
}

bool in(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// The bytes of the UTF-8 sequence that starts `text`, and its UTF-16 code
// units, as a browser decodes it: a sequence that breaks off is one
// replacement character for the bytes before the break, and so is a byte that
// starts none.
struct Sequence {
  std::size_t bytes;
  int units;
};

Sequence sequence_at(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {1, 1};
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (in(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (in(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (in(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size() || !in(static_cast<unsigned char>(text[i]), low, high)) return {i, 1};
    low = 0x80;
    high = 0xBF;
  }
  return {length, length == 4 ? 2 : 1};
}

// The UTF-16 code units of the characters of `line` that start before byte
// `column`.
int64_t units_before(std::string_view line, int64_t column) {
  int64_t units = 0;
  std::size_t at = 0;
  while (at < line.size() && static_cast<int64_t>(at) < column) {
    const Sequence s = sequence_at(line.substr(at));
    units += s.units;
    at += s.bytes;
  }
  return units;
}

Json message_json(const ReportRecord& message, std::string_view instructions) {
  Json from = nullptr;
  Json to = nullptr;
  const std::string line = message.line > 0 && message.columns != LineColumns{}
                               ? line_of(instructions, message.line)
                               : "";
  // Columns beyond the text (the file changed, or could not be read) name
  // no place in it.
  if (!line.empty() && message.columns.from <= static_cast<int64_t>(line.size())) {
    const int64_t end = units_before(line, static_cast<int64_t>(line.size()));
    const int64_t first = std::min(units_before(line, message.columns.from), end);
    from = first;
    to = std::clamp(units_before(line, message.columns.to), first, end);
  }
  return {{"kind", message.kind == ReportKind::kError ? "error" : "note"},
          {"line", message.line > 0 ? Json(message.line) : Json(nullptr)},
          {"from", std::move(from)},
          {"to", std::move(to)},
          {"text", message.text}};
}

// The entries up to the last one that any of the file's four tables gives a
// value other than 0, read from the file's bytes themselves.
int64_t entries_in_use(std::string_view file) {
  for (int64_t entry = kTableEntries; entry > 0; --entry) {
    for (const std::size_t table : {kPosXOffset, kDelXOffset, kPosYOffset, kDelYOffset}) {
      const std::size_t at = table + static_cast<std::size_t>(entry - 1) * kEntryBytes;
      if (file[at] != 0 || file[at + 1] != 0) return entry;
    }
  }
  return 0;
}

// The note of how many notes the result leaves out, or null for none.
Json left_out_note(const RunResult& run) {
  const std::size_t n = run.notes_left_out;
  if (n == 0) return nullptr;
  return message_json(
      {ReportKind::kNote,
       0,
       {},
       std::to_string(n) + " more note" + (n == 1 ? "" : "s") + " of this run, not shown here"},
      "");
}

}  // namespace

Json run_result_json(const RunResult& run, std::string_view instructions) {
  const bool made = run.tables.size() == kTableFileSize;
  int64_t used = 0;
  if (made) {
    const int64_t sets_end = run.sets.empty() ? 0 : run.sets.back().first + run.sets.back().count;
    used = std::max(entries_in_use(run.tables), std::min<int64_t>(sets_end, kTableEntries));
  }
  Json messages = Json::array();
  bool error = false;
  for (const ReportRecord& message : run.messages) {
    // The notes left out are said after the last note kept, before the error.
    if (message.kind == ReportKind::kError && !error) messages.push_back(left_out_note(run));
    messages.push_back(message_json(message, instructions));
    error = error || message.kind == ReportKind::kError;
  }
  if (!error) messages.push_back(left_out_note(run));
  messages.erase(std::remove(messages.begin(), messages.end(), Json(nullptr)), messages.end());
  if (!made && !error)
    messages.push_back(message_json({ReportKind::kError, 0, {}, "the run failed without a message"},
                                    instructions));
  return {{"tables", made ? Json(base64(run.tables)) : Json(nullptr)},
          {"used", used},
          {"sets", sets_json(run.sets)},
          {"messages", std::move(messages)},
          {"reports", run.reports}};
}
