#pragma once
// The expression evaluator: arithmetic, the functions, the run values, the
// variables, array elements and global names, all in single precision. It
// allocates nothing; the item list lives in fixed local storage.
#include <cstdint>

#include "language/exec_context.h"
#include "language/token.h"

namespace language {

// Evaluates the expression starting at token `start` and returns the index
// of the first token after it; the value goes to context.result. A failure
// raises context.error_count and sets context.message. With the error count
// already non-zero nothing is collected and `start` is returned.
//
// An expression the reduction cannot finish (an empty one, a string or
// label name between operators, unbalanced brackets) fails with
// "Expression syntax error"; one of more than 99 items with
// "Expression too long".
int evaluate_expression(const TokenLine& line, ExecContext& context, int start);

// RND on a generator's 32-bit state (the run's, see ExecContext): the next
// value, 0 <= value <= 0.999969482421875.
float next_random(uint32_t& state);
// RANDOMIZE e: the state becomes int e taken as an unsigned 16-bit number.
void randomize(uint32_t& state, float e);

// A value truncated toward zero to a 16-bit integer and taken as unsigned,
// the way array indexes are; a value outside -32768..65535 (or NaN) gives
// the out-of-range marker, which no array reaches.
inline constexpr uint32_t IndexOutOfRange = 0x10000;
uint32_t index16(float value);
// The element index of one or two indexes into an array whose second
// dimension is `second`: the combination is taken as unsigned 16 bits.
// Returns IndexOutOfRange when an index was out of the 16-bit range.
uint32_t element_index(float first, float second_index, uint16_t second);

}  // namespace language
