// What every evaluation works on: the tables of constants, variables,
// functions and error messages, the tokenizer over the process-wide parse
// state, the reading of numbers, and the lookup and storing of names. The
// grammar (evald_grammar.h) sits on top of this; the entry points (evald.cpp)
// on top of the grammar.
//
// Choices that shape the language here:
// - Blanks are space and tab only; any other character outside the language
//   is a one-character token that no grammar rule accepts.
// - Numbers are the plain decimal form (no sign, no hex, no inf/nan words) and
//   are converted locale-independently, rounding as strtod does in the "C"
//   locale. A number text longer than the token buffer still counts whole.
// - Names are compared whole and case-sensitively; a name keeps its first 20
//   characters.
//
// The file reads top-down: tables, tokenizer, numbers, names and variables.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "auxcaps.h"
#include "evald.h"
#include "evald_internal.h"
#include "evald_operations.h"
#include "maths.h"
#include "random_draws.h"
#include "screen.h"

// ===========================================================================
// Tables

constexpr const char* ErrMsgs[kEvalErrorCount] = {
    "OK",                          // kNoError
    "Syntax error",                // kSyntaxError
    "Unbalanced parenthesis",      // kUnbalancedParenthesis
    "Divide by zero",              // kDivideByZero
    "Unknown variable",            // kUnknownVariable
    "Maximum variables exceeded",  // kMaxVariablesExceeded
    "Unrecognized function",       // kUnrecognizedFunction
    "Wrong number of arguments",   // kWrongNumberOfArguments
    "Missing argument",            // kMissingArgument
    "Empty expression",            // kEmptyExpression
    "Math Error",                  // kMathError
};
static_assert(std::size(ErrMsgs) == kEvalErrorCount && kMathError == kEvalErrorCount - 1 &&
                  ErrMsgs[kMathError] != nullptr,
              "one message per code of EvalError, the last one being Math Error");

double ed_sgn(double x) {
  if (x == 0) return 0;
  return x > 0 ? 1 : -1;
}

double ed_sqrt(double x) {
  if (evald::SquareRootRefuses(x)) evald::ERRNUM = kMathError;
  return evald::SquareRoot(x);
}

double ed_rnd(double x) { return (next_draw() / static_cast<double>(kDrawMax) - 0.5) * x; }

namespace {
// 1/t, where a zero divisor gives the largest finite double.
double Reciprocal(double t) { return t == 0 ? DBL_MAX : 1 / t; }
}  // namespace

double ed_sec(double x) { return Reciprocal(musl_cos(x)); }
double ed_csc(double x) { return Reciprocal(musl_sin(x)); }
double ed_cot(double x) { return Reciprocal(musl_tan(x)); }

namespace evald {

namespace {

// The constants as the lookups hold them, closed by an empty end entry.
constexpr std::array<VARIABLE, kConstants.size() + 1> kInitialConsts = [] {
  std::array<VARIABLE, kConstants.size() + 1> entries{};
  for (std::size_t i = 0; i < kConstants.size(); ++i) {
    const std::string_view name = kConstants[i].name;
    for (std::size_t j = 0; j < name.size(); ++j) entries[i].name[j] = name[j];
    entries[i].value = kConstants[i].value;
  }
  return entries;
}();

}  // namespace

std::array<VARIABLE, kConstants.size() + 1> Consts = kInitialConsts;
std::array<VARIABLE, kVarSlots> Vars{};

namespace {

// A name of up to kKeyChars characters, as every function's is, packed with
// its length into one word, so that a search of the function table compares
// one word per entry.
constexpr std::size_t kKeyChars = kFunctionNameChars;
constexpr std::uint64_t NameKey(const unsigned char* name, std::size_t length) {
  std::uint64_t key = std::uint64_t{length} << (8 * kKeyChars);
  for (std::size_t i = 0; i < length; ++i) key |= std::uint64_t{name[i]} << (8 * i);
  return key;
}

constexpr std::array<std::uint64_t, Funcs.size()> kFuncKeys = [] {
  std::array<std::uint64_t, Funcs.size()> keys{};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string_view name = Funcs[i].name;
    std::array<unsigned char, kKeyChars> bytes{};
    for (std::size_t j = 0; j < name.size(); ++j) bytes[j] = static_cast<unsigned char>(name[j]);
    keys[i] = NameKey(bytes.data(), name.size());
  }
  return keys;
}();

}  // namespace

// ===========================================================================
// Tokenizer

const char* expression = nullptr;
const char* ERANC = nullptr;
std::array<unsigned char, kTokenChars + 1> token{};
int type = NONE;
int ERRNUM = 0;
int ERPOS = 0;
std::array<char, kTokenChars + 1> ERTOK{};

namespace {

// The whole text of the current number token as it stands in the
// expression, which for a long number is more than `token` keeps.
std::string_view number_text;
std::size_t token_length = 0;  // characters held in `token`

enum class CharClass : unsigned char { End, Blank, Delimiter, Digit, Dot, Letter, Other };

constexpr std::array<CharClass, 256> kCharClasses = [] {
  std::array<CharClass, 256> classes{};
  classes.fill(CharClass::Other);
  classes['\0'] = CharClass::End;
  classes[' '] = classes['\t'] = CharClass::Blank;
  for (const unsigned char c : std::string_view("+-*/%^(),=")) classes[c] = CharClass::Delimiter;
  for (int c = '0'; c <= '9'; ++c) classes[c] = CharClass::Digit;
  classes['.'] = CharClass::Dot;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = CharClass::Letter;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] = CharClass::Letter;
  return classes;
}();

CharClass ClassOf(char c) { return kCharClasses[static_cast<unsigned char>(c)]; }
bool IsDigit(char c) { return ClassOf(c) == CharClass::Digit; }
bool IsNameChar(char c) {
  const CharClass k = ClassOf(c);
  return k == CharClass::Letter || k == CharClass::Digit;
}

const char* SkipBlanks(const char* p) {
  while (ClassOf(*p) == CharClass::Blank) ++p;
  return p;
}

const char* SkipDigits(const char* p) {
  while (IsDigit(*p)) ++p;
  return p;
}

// number := digits ["." {digit}] [exponent] | "." digits [exponent]
// exponent := ("e" | "E") ["+" | "-"] digits
// Returns `start` itself when no number begins there.
const char* NumberEnd(const char* start) {
  const char* p = start;
  if (IsDigit(*p)) {
    p = SkipDigits(p);
    if (*p == '.') p = SkipDigits(p + 1);
  } else if (IsDigit(p[1])) {
    p = SkipDigits(p + 1);
  } else {
    return start;
  }
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (IsDigit(*q)) p = SkipDigits(q);
  }
  return p;
}

}  // namespace

void KeepToken(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) token[i] = static_cast<unsigned char>(text[i]);
  token[length] = '\0';
  token_length = length;
}

std::size_t TokenLength() { return token_length; }

void GetToken() {
  const char* p = SkipBlanks(expression);
  const CharClass kind = ClassOf(*p);
  if (kind == CharClass::Delimiter) {  // the most frequent kind, kept short
    type = DELIMITER;
    token[0] = static_cast<unsigned char>(*p);
    token[1] = '\0';
    token_length = 1;
    expression = SkipBlanks(p + 1);
    return;
  }
  const char* const start = p;
  std::size_t kept = 0;
  int kind_found = NONE;
  switch (kind) {
    case CharClass::Letter:
      kind_found = NAME;
      do {
        if (kept < kNameChars) token[kept++] = static_cast<unsigned char>(*p);
        ++p;
      } while (IsNameChar(*p));
      break;
    case CharClass::Digit:
    case CharClass::Dot:
      kind_found = NUMBER;
      p = NumberEnd(start);
      number_text = std::string_view(start, static_cast<std::size_t>(p - start));
      kept = std::min(number_text.size(), std::size_t{kTokenChars});
      std::memcpy(token.data(), start, kept);
      break;
    case CharClass::Other:
      token[kept++] = static_cast<unsigned char>(*p++);
      break;
    default:  // the end of the text
      break;
  }
  type = kind_found;
  token[kept] = '\0';
  token_length = kept;
  expression = p;
  if (kind == CharClass::Other) ERR(kSyntaxError);
  expression = SkipBlanks(p);
}

void ERR(int n) {
  ERRNUM = n;
  ERPOS = Position();
  std::memcpy(ERTOK.data(), token.data(), token.size());
}

// ===========================================================================
// Numbers

namespace {

// Decimal magnitude of a number text: positive when its value is at least 1,
// zero or negative below. Only the sign is used, so the exponent saturates.
long long DecimalMagnitude(std::string_view text) {
  constexpr long long kExponentCap = 1'000'000'000'000LL;
  std::size_t i = 0;
  while (i < text.size() && text[i] == '0') ++i;
  long long magnitude = 0;
  while (i < text.size() && IsDigit(text[i])) ++magnitude, ++i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (magnitude == 0) {
      while (i < text.size() && text[i] == '0') --magnitude, ++i;
    }
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  if (i < text.size()) {  // the exponent
    ++i;
    const bool negative = text[i] == '-';
    if (text[i] == '+' || text[i] == '-') ++i;
    long long exponent = 0;
    for (; i < text.size(); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), kExponentCap);
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude;
}

// Value of a number text, rounded as strtod rounds it in the "C" locale.
// std::from_chars rounds the same way whatever the process locale is, but
// leaves out-of-range results to the caller: strtod gives infinity above the
// double range and 0 below it.
double NumberValue(std::string_view text) {
  constexpr std::size_t kExactDigits = 15;  // any integer of 15 digits is an exact double
  if (text.size() <= kExactDigits) {        // a whole number
    std::int64_t digits = 0;
    std::size_t i = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) digits = digits * 10 + (text[i] - '0');
    if (i == text.size()) return static_cast<double>(digits);
  }
#ifdef __EMSCRIPTEN__
  // The browser build's C++ library has no from_chars for double. Its strtod
  // (musl's, in the "C" locale the tool never leaves) rounds correctly too;
  // out of range is what gives 0 or infinity there, as for from_chars.
  const std::string terminated(text);
  errno = 0;
  const double value = std::strtod(terminated.c_str(), nullptr);
  const bool out_of_range = errno == ERANGE && (value == 0 || std::isinf(value));
#else
  double value = 0;
  const auto result =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  const bool out_of_range = result.ec == std::errc::result_out_of_range;
#endif
  if (out_of_range) return DecimalMagnitude(text) > 0 ? HUGE_VAL : 0.0;
  return value;
}

}  // namespace

double NumberTokenValue() { return number_text.empty() ? 0.0 : NumberValue(number_text); }

// ===========================================================================
// Names and variables

namespace {

// Every used slot of Vars lies below this index, so lookups stop early. Vars
// changes only through SetValue, ClearVar and ClearAllVars, which keep it.
std::size_t vars_end = 0;

// Empties a used slot of Vars.
void Erase(VARIABLE& slot) {
  slot = VARIABLE{};
  while (vars_end > 0 && Vars[vars_end - 1].name[0] == '\0') --vars_end;
}

// Compares a used entry's name with a whole zero-terminated name. Stored
// names have at most 20 characters, so the scan never passes entry.name[20].
bool Holds(const VARIABLE& entry, const char* name) {
  if (entry.name[0] != name[0] || name[0] == '\0') return false;
  for (int i = 1; i <= kNameChars; ++i) {
    if (entry.name[i] != name[i]) return false;
    if (name[i] == '\0') return true;
  }
  return false;
}

VARIABLE* FindVariable(const char* name) {
  for (std::size_t i = 0; i < vars_end; ++i) {
    if (Holds(Vars[i], name)) return &Vars[i];
  }
  return nullptr;
}

const VARIABLE* FindConstant(const char* name) {
  for (const VARIABLE& constant : Consts) {
    if (constant.name[0] == '\0') break;
    if (Holds(constant, name)) return &constant;
  }
  return nullptr;
}

}  // namespace

std::uint64_t vars_layout = 0;

const VARIABLE* FindEntry(const char* name) {
  const VARIABLE* entry = FindVariable(name);
  return entry != nullptr ? entry : FindConstant(name);
}

const FUNCTION* FindFunction() {
  if (token_length > kKeyChars) return nullptr;  // longer than every function name
  const std::uint64_t key = NameKey(token.data(), token_length);
  for (std::size_t i = 0; Funcs[i].args != 0; ++i) {
    if (kFuncKeys[i] == key) return &Funcs[i];
  }
  return nullptr;
}

}  // namespace evald

using namespace evald;

namespace {

bool FindValue(const char* name, double* value) {
  const VARIABLE* const entry = FindEntry(name);
  if (entry == nullptr) return false;
  *value = entry->value;
  return true;
}

}  // namespace

int GetValue(const char* name, double* value) { return FindValue(name, value) ? 1 : 0; }

namespace {

// The slot that SetValue last wrote for a name of one first character, and
// vars_layout just after. The slot written is the first that holds the name,
// with no free slot below it. While vars_layout is unchanged no name has
// entered, left or moved, so that still holds: setting the name again only
// changes its value.
struct SetHint {
  std::uint64_t layout = ~std::uint64_t{0};
  VARIABLE* slot = nullptr;
};
std::array<SetHint, 64> set_hints;

SetHint& HintFor(const char* name) {
  return set_hints[static_cast<unsigned char>(name[0]) % set_hints.size()];
}

// A variable of that name is deleted first, so a reassigned one moves to the
// lowest free slot when that lies below its own; otherwise it keeps its slot
// and only its value changes. vars_layout changes only when a name changes
// its slot. Kept out of line, so that the hinted path stays short.
[[gnu::noinline]] int SetBySearch(const char* name, double stored, SetHint& hint) {
  VARIABLE* const old = FindVariable(name);
  VARIABLE* const below = old != nullptr ? old : Vars.data() + Vars.size();
  VARIABLE* const slot =
      std::find_if(Vars.data(), below, [](const VARIABLE& v) { return v.name[0] == '\0'; });
  if (slot == below) {  // no free slot below the old one, if any
    if (old == nullptr) return 0;
    old->value = stored;
    hint = {.layout = vars_layout, .slot = old};
    return 1;
  }
  if (old != nullptr) Erase(*old);
  const std::string_view kept = std::string_view(name).substr(0, kNameChars);
  std::memcpy(slot->name, kept.data(), kept.size());
  slot->name[kept.size()] = '\0';
  slot->value = stored;
  vars_end = std::max(vars_end, static_cast<std::size_t>(slot - Vars.data()) + 1);
  ++vars_layout;
  // A longer name never finds its cut form, so storing it again stores the
  // cut form once more, possibly above this slot: it gets no hint.
  if (name[kept.size()] == '\0') hint = {.layout = vars_layout, .slot = slot};
  return 1;
}

}  // namespace

int SetValue(const char* name, const double* value) {
  SetHint& hint = HintFor(name);
  if (hint.layout == vars_layout && Holds(*hint.slot, name)) {
    hint.slot->value = *value;
    return 1;
  }
  return SetBySearch(name, *value, hint);
}

int ClearVar(const char* name) {
  VARIABLE* const slot = FindVariable(name);
  if (slot == nullptr) return 0;
  Erase(*slot);
  ++vars_layout;
  return 1;
}

void ClearAllVars() {
  Vars.fill(VARIABLE{});
  vars_end = 0;
  ++vars_layout;
}

const char* GetConst(int index) { return Consts[static_cast<std::size_t>(index)].name; }
const char* GetFuncs(int index) { return Funcs[static_cast<std::size_t>(index)].name; }
int GetNumArgs(int index) { return Funcs[static_cast<std::size_t>(index)].args; }

std::span<const FUNCTION> BuiltinFunctions() { return std::span(Funcs).first(Funcs.size() - 1); }
std::span<const CONSTANT> BuiltinConstants() { return kConstants; }
