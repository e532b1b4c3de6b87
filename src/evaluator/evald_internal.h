// The evaluator's inside, layer by layer: the process-wide parse state, the
// tables and the tokenizer (evald_state.cpp); the compiled forms
// (evald_form.h), which the entry points (evald.cpp) use. Only the
// evaluator and its tests, benchmark and fuzz targets include this header;
// users of the evaluator include evald.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "evald.h"
#include "evald_builtins.h"

namespace evald {

// Token types, the values of `type`.
enum TokenType : int {
  NONE = 0,  // nothing at the end of the text, or one unrecognised character
  NAME = 1,
  DELIMITER = 2,  // one of + - * / % ^ ( ) , =
  NUMBER = 3,     // a decimal number text; empty when a "." begins no number
};

// Characters a token keeps; a longer number is still read and valued whole.
inline constexpr int kTokenChars = 30;
inline constexpr int kVarSlots = 50;
inline constexpr int kMaxArgs = 5;
// Parentheses and calls nest by recursion; this bound keeps the stack far
// from exhaustion while staying well above any expression a person writes.
inline constexpr int kMaxNesting = 1000;

extern const char* expression;  // first character of the text not yet consumed
extern const char* ERANC;       // first character of the text; positions count from here
extern std::array<unsigned char, kTokenChars + 1> token;
extern int type;
extern int ERRNUM;
extern int ERPOS;
extern std::array<char, kTokenChars + 1> ERTOK;

// Change Vars only through SetValue, ClearVar and ClearAllVars: the lookups
// keep track of the highest slot in use.
extern std::array<VARIABLE, kVarSlots> Vars;
// The constants of kConstants closed by an empty end entry; "ans", the
// first, holds the last result. The functions are the table Funcs.
extern std::array<VARIABLE, kConstants.size() + 1> Consts;

// Reads the token at `expression` into `token` and `type` and moves past it
// and the blanks after it. An unrecognised character becomes a one-character
// token of type NONE, recorded through ERR(1); a "." that begins no number is
// an empty NUMBER token and is not consumed.
void GetToken();
// Records error n with the position of the last character consumed and the
// current token in ERRNUM, ERPOS and ERTOK.
void ERR(int n);

// ---------------------------------------------------------------------------
// What the grammar and its back ends use of the tokenizer and the tables.

inline bool TokenIs(char delimiter) { return type == DELIMITER && token[0] == delimiter; }
// Offset of the last character consumed; -1 when nothing was.
inline int Position() { return static_cast<int>(expression - ERANC) - 1; }
std::size_t TokenLength();  // characters of the current token held in `token`
void KeepToken(const char* text, std::size_t length);
// The value of the current NUMBER token; a "." that begins no number counts 0.
double NumberTokenValue();
// The function that the current NAME token calls when "(" follows it, or null.
const FUNCTION* FindFunction();
// The variable of that name, or else the constant, or null.
const VARIABLE* FindEntry(const char* name);
// Changes whenever a name enters, leaves or moves in Vars (never for a value
// alone), so a lookup remembered with it stays right while it is unchanged.
extern std::uint64_t vars_layout;

// Evaluates e directly: the grammar computing as it reads.
int EvaluateDirect(const char* e, double* result, int* epos);

// ---------------------------------------------------------------------------
// Compiled forms

// EvaluateD keeps a compiled form of the texts it meets again and runs that
// instead of reading the text anew; both give the same results, errors and
// state. The switch lets tests compare the two paths.
enum class EvaluationPath {
  kAutomatic,  // compile a text the second time it is seen
  kDirect,     // always evaluate the text directly
  kCompiled,   // compile every text on first sight where it fits
};
extern EvaluationPath evaluation_path;

struct CompiledForm;
// The compiled form of e, made now when the path calls for it (or, with
// compile_at_once, whenever the path is not kDirect), or null to have e
// evaluated directly.
CompiledForm* FindCompiled(const char* e, bool compile_at_once = false);
// True while the form found for e is still the one cached for it.
bool StillCached(const CompiledForm& form, const char* e);
// Runs a form found for the text e, exactly as EvaluateDirect(e, ...) would.
int RunCompiled(CompiledForm& form, const char* e, double* result, int* epos);
// Drops every compiled form and every text remembered as seen.
void ForgetCompiled();

// True when running the forms in turn at one point changes nothing that
// their runs at another point read: they delete no variable, assign none
// that one of them reads, draw no random value and read no "ans".
bool ArePointwise(const CompiledForm* const* forms, int count);
// Runs a pointwise form that has just succeeded at one point for the points
// begin to end - 1, a block of points at a time, each step over the whole
// block. The entry x reads xs[i] at point i and the entry y reads ys[i]; every
// other name reads its present value. Writes results[i] for every point before
// the first at which a step fails or may fail, and returns that point, or end
// when none does. Assigns no variable and leaves "ans" as it was; ERRNUM may
// change.
std::size_t RunColumns(CompiledForm& form, const VARIABLE* x, const VARIABLE* y, const double* xs,
                       const double* ys, std::size_t begin, std::size_t end, double* results);

}  // namespace evald
