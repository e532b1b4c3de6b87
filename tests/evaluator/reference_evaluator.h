// The frozen reference evaluator of the differential tests.
#pragma once

namespace reference {

// Evaluates e exactly as EvaluateD must: same result bits, error code and
// position, variables, "ans", random draws and parse state.
int ReferenceEvaluate(const char* e, double* result, int* epos);

}  // namespace reference
