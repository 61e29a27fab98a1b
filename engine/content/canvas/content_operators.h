// The operands each content-stream operator takes.
#pragma once

#include <cstdint>
#include <string_view>

namespace tavex {

// A keyword that is no operator: readers skip it as an error.
inline constexpr int32_t kNotAnOperator = -1;
// An operator taking as many operands as its colour space has components
// ("sc", "scn", "SC", "SCN"): readers never stop at a shortfall there.
inline constexpr int32_t kVaryingOperands = -2;

// The number of operands the operator takes, or one of the two values
// above. "true", "false" and "null" are operands, not operators, and give
// kNotAnOperator.
int32_t ContentOperandCount(std::string_view keyword);

}  // namespace tavex
