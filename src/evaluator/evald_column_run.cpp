// Running a compiled form (evald_form.h) over many points at once: each
// step over a block of points, the values of one stack slot side by side.
// Every point sees the same operations (evald_operations.h) on its own
// values as a run of its own, in the same order, so its result has the same
// bits.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "auxcaps.h"
#include "evald.h"
#include "evald_form.h"
#include "evald_internal.h"
#include "evald_operations.h"
#include "evald_steps.h"

namespace evald {

namespace {

// True when one of the forms reads a variable of this name.
bool AnyLoads(const CompiledForm* const* forms, int count, const char* name) {
  for (int f = 0; f < count; ++f) {
    const CompiledForm& form = *forms[f];
    for (std::size_t i = 0; i < form.step_count; ++i) {
      const Step& step = form.steps[i];
      if (Loads(step.op) && std::strcmp(form.names[step.name].text.data(), name) == 0) return true;
    }
  }
  return false;
}

}  // namespace

bool ArePointwise(const CompiledForm* const* forms, int count) {
  for (int f = 0; f < count; ++f) {
    const CompiledForm& form = *forms[f];
    for (std::size_t i = 0; i < form.step_count; ++i) {
      const Step& step = form.steps[i];
      if (step.op == Op::kDelete) return false;
      if (step.op == Op::kStore && AnyLoads(forms, count, form.names[step.name].text.data())) {
        return false;
      }
      if ((step.op == Op::kCall || step.op == Op::kCallReserved) && step.function->draws) {
        return false;
      }
    }
    for (std::size_t i = 0; i < form.name_count; ++i) {
      if (std::strcmp(form.names[i].text.data(), "ans") == 0) return false;
    }
  }
  return true;
}

namespace {

constexpr std::size_t kColumnValues = 8192;  // 64 KiB, the stack slots of one block
constexpr std::size_t kMaxBlock = 256;       // points per block
std::array<double, kColumnValues> columns;

struct Inputs {
  const VARIABLE* x;
  const VARIABLE* y;
  const double* xs;  // the block's first point
  const double* ys;
};

// A block's run of a form: `failed_` ends as the first point of the block at
// which a step fails (or may fail), m when none does. The top slot's column
// ends just below `top_`.
class Block {
 public:
  Block(CompiledForm& form, const Inputs& in, std::size_t m, std::size_t stride)
      : form_(form), in_(in), m_(m), stride_(stride), failed_(m) {}

  std::size_t Run() { return RunSteps(*this, form_.steps.data()); }

  void Push(double value) {
    std::fill(top_, top_ + m_, value);
    top_ += stride_;
  }
  int Load(const Step& step) {
    const VARIABLE* const entry = step.entry;
    if (entry == nullptr) return kUnknownVariable;  // found at the first point, so not reached
    if (const double* const column = ColumnOf(entry)) {
      std::copy(column, column + m_, top_);
      top_ += stride_;
    } else {
      Push(entry->value);
    }
    return kNoError;
  }
  template <Binary op, Right right>
  int Operate(const Step& step) {
    double* const t = Top();
    if constexpr (right == Right::kStack) {
      double* const left = t - stride_;
      MarkRefusals<op>(t);
      for (std::size_t i = 0; i < m_; ++i) left[i] = Apply<op, Form::kLanes>(left[i], t[i]);
      top_ = t;
    }
    if constexpr (right == Right::kNumber || right == Right::kEither) {
      if (right == Right::kEither && Refusal<op>(step.number) != kNoError) FailAt(0);
      for (std::size_t i = 0; i < m_; ++i) t[i] = Apply<op, Form::kNumberRight>(t[i], step.number);
    }
    if constexpr (right == Right::kName) {
      if (step.entry == nullptr) return kUnknownVariable;
      if (const double* const column = ColumnOf(step.entry)) {
        MarkRefusals<op>(column);
        for (std::size_t i = 0; i < m_; ++i) t[i] = Apply<op, Form::kLanes>(t[i], column[i]);
      } else {
        const double value = step.entry->value;
        if (Refusal<op>(value) != kNoError) FailAt(0);
        for (std::size_t i = 0; i < m_; ++i) t[i] = Apply<op, Form::kLanes>(t[i], value);
      }
    }
    return kNoError;
  }
  void Square() {
    double* const t = Top();
    for (std::size_t i = 0; i < m_; ++i) t[i] = Apply<Binary::kMultiply, Form::kLanes>(t[i], t[i]);
  }
  void Negate() {
    double* const t = Top();
    for (std::size_t i = 0; i < m_; ++i) t[i] = evald::Negate(t[i]);
  }
  // f(x) for every point, marking the first point at which f fails.
  int Call(const Step& step, bool reserved) {
    const FUNCTION f = *step.function;  // a copy that the calls cannot change, kept in registers
    const double* const in = Argument(reserved);
    double* const out = Top();
    for (std::size_t i = 0; i < m_; ++i) {
      if (evald::Call(f, out + i, in[i]) != kNoError) {
        FailAt(i);
        break;
      }
    }
    return kNoError;
  }
  // The square root, computed as it computes itself, its refusals marked:
  // one instruction for several points.
  int SquareRoot(bool reserved) {
    const double* const in = Argument(reserved);
    double* const out = Top();
    for (std::size_t i = 0; i < m_; ++i) {
      if (SquareRootRefuses(in[i])) {
        FailAt(i);
        break;
      }
    }
    for (std::size_t i = 0; i < m_; ++i) out[i] = evald::SquareRoot(in[i]);
    return kNoError;
  }
  int Store(const Step&) { return kNoError; }  // no point reads it; the last point's run stores it
  void Delete(const Step&) {                   // not in a pointwise form
    FailAt(0);
    Push(0);
  }
  std::size_t Fail(const Step&, int) {
    return 0;
  }  // not reached by a form that succeeded at a point
  std::size_t Succeed() const { return failed_; }

 private:
  double* Top() const { return top_ - stride_; }

  // The argument column of a call; a call into the reserved slot pops it.
  const double* Argument(bool reserved) {
    if (reserved) top_ -= stride_;
    return reserved ? top_ : Top();
  }

  void FailAt(std::size_t i) { failed_ = std::min(failed_, i); }

  // The column of the inputs that the entry reads, or null when it reads
  // one value for every point.
  const double* ColumnOf(const VARIABLE* entry) const {
    if (entry == in_.x) return in_.xs;
    if (entry == in_.y) return in_.ys;
    return nullptr;
  }

  // Marks the first point whose right operand op refuses.
  template <Binary op>
  void MarkRefusals(const double* right) {
    if constexpr (RefusesZero(op)) {
      for (std::size_t i = 0; i < m_; ++i) {
        if (Refusal<op>(right[i]) != kNoError) {
          FailAt(i);
          return;
        }
      }
    }
  }

  CompiledForm& form_;
  const Inputs& in_;
  const std::size_t m_;
  const std::size_t stride_;
  std::size_t failed_;
  double* top_ = columns.data();  // one past the top slot's column
};

}  // namespace

std::size_t RunColumns(CompiledForm& form, const VARIABLE* x, const VARIABLE* y, const double* xs,
                       const double* ys, std::size_t begin, std::size_t end, double* results) {
  const std::size_t stride = std::min(kMaxBlock, kColumnValues / (form.max_depth + 1));
  Resolve(form);  // the block runner assigns nothing, so these entries serve every block
  for (std::size_t p = begin; p < end; p += stride) {
    const std::size_t m = std::min(stride, end - p);
    const Inputs in{x, y, xs + p, ys + p};
    const std::size_t failed = Block(form, in, m, stride).Run();
    std::copy(columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(failed), results + p);
    if (failed < m) return p + failed;
  }
  return end;
}

}  // namespace evald