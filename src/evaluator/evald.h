// Evaluator of infix expressions in double precision, with variables,
// assignment, named constants and built-in functions. One evaluation at a time:
// the variables and the last result ("ans") are process-wide and persist
// between evaluations.
#pragma once

struct VARIABLE {
  char name[21];  // at most 20 characters; empty marks a free slot or the table's end
  double value;
};

struct FUNCTION {
  const char* name;
  int args;  // 1 to 5; 0 marks the end entry
  double (*func1)(double);
  double (*func2)(double, double);
  double (*func3)(double, double, double);
  double (*func4)(double, double, double, double);
  double (*func5)(double, double, double, double, double);
};

// Message of each error code 0 to 10 that EvaluateD returns.
extern const char* const ErrMsgs[11];

// Evaluates e into *result. Returns 0, or an error code with *epos set to the
// offset, from 0, of the last character consumed when evaluation stopped.
int EvaluateD(const char* e, double* result, int* epos);

int GetValue(const char* name, double* value);
int SetValue(const char* name, const double* value);
int ClearVar(const char* name);
void ClearAllVars();
const char* GetConst(int index);
const char* GetFuncs(int index);
int GetNumArgs(int index);
