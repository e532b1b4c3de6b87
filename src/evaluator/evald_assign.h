// One entry beside the evaluator's interface, for callers that assign a
// number they hold as a double, such as the tool's coordinates before each
// point.
#pragma once

// Does what EvaluateD does with the text "name=<number>" when the number text
// reads back as exactly `value`: stores the variable with SetValue and, when
// stored, sets "ans" to the value. Returns 0, or kMaxVariablesExceeded when
// the table has no room for a new name. No text is read, so the parse state
// is left as it was.
int AssignNumber(const char* name, double value);
