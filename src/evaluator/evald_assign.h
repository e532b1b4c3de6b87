// Entries beside the evaluator's interface for callers that assign numbers
// they hold as doubles, such as the tool's coordinates before each point.
#pragma once

// Does what EvaluateD does with the text "name=<number>" when the number text
// reads back as exactly `value`: stores the variable with SetValue and, when
// stored, sets "ans" to the value. Returns 0, or kMaxVariablesExceeded when
// the table has no room for a new name. No text is read, so the parse state
// is left as it was.
int AssignNumber(const char* name, double value);

// EvaluateBulk for `count` texts evaluated in turn at each point: for each
// point, x and y are assigned as EvaluateBulk assigns them, then texts[0] to
// texts[count - 1] are evaluated with EvaluateD into results[t][i]. Stops at
// the first text that fails, in that order: returns its code with *point,
// *text and *epos set, the state left as those calls leave it.
int EvaluateBulkTexts(const char* const* texts, int count, int n, const double* xs,
                      const double* ys, double* const* results, int* point, int* text, int* epos);
