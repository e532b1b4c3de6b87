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

// Where the values of a name come from in a block: a column of the inputs,
// or one value for every point.
struct Values {
  const double* column = nullptr;
  double value = 0;
};

struct Inputs {
  const VARIABLE* x;
  const VARIABLE* y;
  const double* xs;  // the block's first point
  const double* ys;
};

// A block's run of a form: `failed` ends as the first point of the block at
// which a step fails (or may fail), m when none does.
class Block {
 public:
  Block(CompiledForm& form, const Inputs& in, std::size_t m, std::size_t stride)
      : form_(form), in_(in), m_(m), stride_(stride), failed_(m) {}

  std::size_t Run() {
    double* top = columns.data();  // one past the top slot's column
    for (const Step* step = form_.steps.data();; ++step) {
      double* const t = top - stride_;  // the top slot's column
      switch (step->op) {
        case Op::kNumber:
          Fill(top, step->number);
          top += stride_;
          break;
        case Op::kLoad:
          top = Load(*step, top);
          break;
        case Op::kLoadSquare: {
          top = Load(*step, top);
          double* const square = top - stride_;
          for (std::size_t i = 0; i < m_; ++i)
            square[i] = Apply<Binary::kMultiply, Form::kLanes>(square[i], square[i]);
          break;
        }
        case Op::kLoadAddNumber:
          top = WithRight<Binary::kAdd>(*step, Load(*step, top));
          break;
        case Op::kLoadSubtractNumber:
          top = WithRight<Binary::kSubtract>(*step, Load(*step, top));
          break;
        case Op::kLoadMultiplyNumber:
          top = WithRight<Binary::kMultiply>(*step, Load(*step, top));
          break;
        case Op::kLoadDivideNumber:
          top = WithRight<Binary::kDivide>(*step, Load(*step, top));
          break;
        case Op::kLoadPowerNumber:
          top = WithRight<Binary::kPower>(*step, Load(*step, top));
          break;
        case Op::kAddName:
          WithName<Binary::kAdd>(*step, t);
          break;
        case Op::kSubtractName:
          WithName<Binary::kSubtract>(*step, t);
          break;
        case Op::kMultiplyName:
          WithName<Binary::kMultiply>(*step, t);
          break;
        case Op::kPowerName:
          WithName<Binary::kPower>(*step, t);
          break;
        case Op::kNegate:
          for (std::size_t i = 0; i < m_; ++i) t[i] = Negate(t[i]);
          break;
        case Op::kAdd:
        case Op::kAddNumber:
          top = WithRight<Binary::kAdd>(*step, top);
          break;
        case Op::kSubtract:
        case Op::kSubtractNumber:
          top = WithRight<Binary::kSubtract>(*step, top);
          break;
        case Op::kMultiply:
        case Op::kMultiplyNumber:
          top = WithRight<Binary::kMultiply>(*step, top);
          break;
        case Op::kDivide:
        case Op::kDivideNumber:
          CheckDivisor(*step, t);
          top = WithRight<Binary::kDivide>(*step, top);
          break;
        case Op::kRemainder:
          CheckDivisor(*step, t);
          top = WithRight<Binary::kRemainder>(*step, top);
          break;
        case Op::kPower:
        case Op::kPowerNumber:
          top = WithRight<Binary::kPower>(*step, top);
          break;
        case Op::kReserve:
          Fill(top, 0);
          top += stride_;
          break;
        case Op::kCall:
        case Op::kSquareRoot:
          Call(*step->function, t, t);
          break;
        case Op::kCallReserved:
        case Op::kSquareRootReserved:
          top -= stride_;
          Call(*step->function, top, top - stride_);
          break;
        case Op::kSucceed:
          return failed_;
        case Op::kStore:  // no point reads it; the last point's own run stores it
          break;
        case Op::kDelete:  // not in a pointwise form
        case Op::kFail:    // not reached by a form that succeeded at a point
          return 0;
      }
    }
  }

 private:
  void Fill(double* column, double value) const { std::fill(column, column + m_, value); }

  void FailAt(std::size_t i) { failed_ = std::min(failed_, i); }

  Values ValuesOf(const Step& step) {
    const VARIABLE* const entry = step.entry;
    if (entry == nullptr) {  // found at the first point, so not reached
      FailAt(0);
      return {};
    }
    if (entry == in_.x) return {.column = in_.xs};
    if (entry == in_.y) return {.column = in_.ys};
    return {.value = entry->value};
  }

  // Pushes the name's values; returns the new top.
  double* Load(const Step& step, double* top) {
    const Values v = ValuesOf(step);
    if (v.column != nullptr) {
      std::copy(v.column, v.column + m_, top);
    } else {
      Fill(top, v.value);
    }
    return top + stride_;
  }

  // The top slot op the name's values.
  template <Binary op>
  void WithName(const Step& step, double* t) {
    const Values v = ValuesOf(step);
    if (v.column != nullptr) {
      for (std::size_t i = 0; i < m_; ++i) t[i] = Apply<op, Form::kLanes>(t[i], v.column[i]);
    } else {
      for (std::size_t i = 0; i < m_; ++i) t[i] = Apply<op, Form::kLanes>(t[i], v.value);
    }
  }

  // A binary step whose right operand is its number or the top slot, which
  // it pops; returns the new top. A refused operand is checked beforehand.
  template <Binary op>
  double* WithRight(const Step& step, double* top) const {
    double* const t = top - stride_;
    if (step.number_operand) {
      for (std::size_t i = 0; i < m_; ++i) t[i] = Apply<op, Form::kNumberRight>(t[i], step.number);
      return top;
    }
    double* const left = t - stride_;
    for (std::size_t i = 0; i < m_; ++i) left[i] = Apply<op, Form::kLanes>(left[i], t[i]);
    return t;
  }

  void CheckDivisor(const Step& step, const double* t) {
    if (step.number_operand) {
      if (step.number == 0) FailAt(0);
      return;
    }
    for (std::size_t i = 0; i < m_; ++i) {
      if (t[i] == 0) {
        FailAt(i);
        return;
      }
    }
  }

  // out[i] = f(in[i]), marking the first point at which f fails. The
  // square root is computed here as it computes itself, its refusals marked,
  // which keeps it one instruction for several points.
  void Call(const FUNCTION& f, const double* in, double* out) {
    if (IsSquareRoot(f)) {
      for (std::size_t i = 0; i < m_; ++i) {
        if (SquareRootRefuses(in[i])) {
          FailAt(i);
          break;
        }
      }
      for (std::size_t i = 0; i < m_; ++i) out[i] = SquareRoot(in[i]);
      return;
    }
    for (std::size_t i = 0; i < m_; ++i) {
      if (evald::Call(f, out + i, in[i]) != kNoError) {
        FailAt(i);
        return;
      }
    }
  }

  CompiledForm& form_;
  const Inputs& in_;
  const std::size_t m_;
  const std::size_t stride_;
  std::size_t failed_;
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