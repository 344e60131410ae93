#pragma once
// The item-and-pass scheme of expressions, written once for both of its
// users: the evaluator reduces with values, the syntax checker with none, so
// that an expression the checker passes is one the evaluator reduces. Each
// brings an Arithmetic that says what a token is worth and what the
// operations give; the order of the steps is here alone.
//
// An Arithmetic provides:
//   TokenValue value(const TokenLine&, int index, uint8_t kind, float& value)
//       for a token of kinds 1..9 (numbers, run values, strings, names,
//       label names) and a variable not followed by [
//   float element(int letter, float index)
//   float element(int letter, float first, float second)
//   float power(float base, float exponent)
//   float function(uint8_t code, float x)
//   float arithmetic(uint8_t op, float a, float b)     op one of * / + -
//   bool failed() const                                 a failure stops the passes
#include <cstdint>

#include "language/token.h"

namespace language {

enum ItemType : uint8_t { ValueItem, OperatorItem, FunctionItem, ArrayItem };

struct Item {
    ItemType type;
    uint8_t code;    // operator character, function code or variable index
    uint16_t token;  // the token the item began at (a merged value: its first), for the checker's account
    float value;
};
static_assert(sizeof(Item) == 8);

// Room for 99 items: the checker refuses an expression of 100, so the
// evaluator never meets one.
inline constexpr int MaxItems = 99;

struct ItemList {
    Item items[MaxItems];
    int count = 0;

    bool is_value(int p) const { return items[p].type == ValueItem; }
    bool is_operator(int p, uint8_t op) const { return items[p].type == OperatorItem && items[p].code == op; }
    bool is_opening(int p) const { return is_operator(p, kind::LeftParen) || is_operator(p, kind::LeftBracket); }
    bool is_closing(int p) const { return is_operator(p, kind::RightParen) || is_operator(p, kind::RightBracket); }
    // The item becomes a value; it keeps the token it began at (written as
    // one item, which the compiler stores at once).
    void set_value(int p, float v) { items[p] = Item{ValueItem, 0, items[p].token, v}; }
    // Lists are short (a statement's expression rarely passes 20 items), so
    // a plain loop beats a call to memmove for every merge.
    void erase(int p, int n) {
        for (int i = p; i + n < count; ++i) items[i] = items[i + n];
        count -= n;
    }
};

// What a token of kinds 1..9 or a plain variable is to an Arithmetic.
enum class TokenValue : uint8_t {
    Value,   // a value item
    Ends,    // no item: the expression ends before the token
    Failed,  // the token cannot be taken (an unknown global): collecting stops after it
};

// How collecting ended.
enum class Collected : uint8_t { Ended, TooLong, Failed };

struct Collection {
    int next;  // the token after the expression
    Collected end;
};

// Step 1: tokens to items, from token `start` until one that belongs to no
// expression (the end of the line, a separator, a comparison, a keyword, a
// ] at depth 0 ...).
template <class Arithmetic>
Collection collect_items(const TokenLine& line, int start, ItemList& list, Arithmetic& arithmetic) {
    int depth = 0;
    for (int i = start;; ++i) {
        const uint8_t k = line.kind(i);
        Item item{OperatorItem, k, uint16_t(i < 0xFFFF ? i : 0xFFFF), 0.0f};
        if ((k >= kind::Number && k <= kind::Inc) || (is_variable(k) && line.kind(i + 1) != kind::LeftBracket)) {
            const TokenValue taken = arithmetic.value(line, i, k, item.value);
            if (taken == TokenValue::Ends) return {i, Collected::Ended};
            if (taken == TokenValue::Failed) return {i + 1, Collected::Failed};
            item.type = ValueItem;
            item.code = 0;
        } else if (is_variable(k)) {
            item.type = ArrayItem;
            item.code = uint8_t(variable_index(k));
        } else if (is_function(k)) {
            item.type = FunctionItem;
        } else if (k == kind::LeftBracket) {
            ++depth;
        } else if (k == kind::RightBracket && depth > 0) {
            --depth;
        } else if (!(k == kind::Power || k == kind::LeftParen || k == kind::RightParen || k == kind::Multiply ||
                     k == kind::Plus || k == kind::Minus || k == kind::Divide || k == kind::Dollar)) {
            return {i, Collected::Ended};
        }
        if (list.count == MaxItems) return {i, Collected::TooLong};
        list.items[list.count++] = item;
    }
}

// Step 2, one pass. The range is the items between the first closing
// bracket and the opening bracket before it, brackets excluded (or the
// whole list); each step scans it left to right and looks at the same
// position again after a reduction, so equal operators group from the left.
template <class Arithmetic>
void reduce_pass(ItemList& list, Arithmetic& arithmetic) {
    int closing = 0;
    while (closing < list.count && !list.is_closing(closing)) ++closing;
    int opening = closing - 1;
    while (opening >= 0 && !list.is_opening(opening)) --opening;
    const int lo = opening + 1;
    int hi = closing;  // exclusive; shrinks as items merge
    Item* it = list.items;
    // Steps with nothing to do in the range are skipped: every statement of
    // every frame evaluates, and most ranges hold only one or two kinds.
    bool arrays = false, minus = false, powers = false, functions = false, products = false, sums = false;
    for (int p = lo; p < hi; ++p) {
        if (it[p].type == ArrayItem) arrays = true;
        else if (it[p].type == FunctionItem) functions = true;
        else if (it[p].type == OperatorItem) {
            const uint8_t op = it[p].code;
            if (op == kind::Power) powers = true;
            else if (op == kind::Multiply || op == kind::Divide) products = true;
            else if (op == kind::Plus) sums = true;
            else if (op == kind::Minus) minus = sums = true;
        }
    }

    // Array elements: one index, or two side by side.
    for (int p = lo; arrays && p + 1 < hi;) {
        if (it[p].type == ArrayItem && list.is_value(p + 1)) {
            const int letter = it[p].code;
            int consumed = 1;
            float element;
            if (p + 2 < hi && list.is_value(p + 2)) {
                element = arithmetic.element(letter, it[p + 1].value, it[p + 2].value);
                consumed = 2;
            } else {
                element = arithmetic.element(letter, it[p + 1].value);
            }
            list.set_value(p, element);
            list.erase(p + 1, consumed);
            hi -= consumed;
        } else {
            ++p;
        }
    }
    // Unary minus: first in the whole list or after an item that is no value.
    for (int p = lo; minus && p + 1 < hi;) {
        if (list.is_operator(p, kind::Minus) && list.is_value(p + 1) && (p == 0 || !list.is_value(p - 1))) {
            list.set_value(p, -it[p + 1].value);
            list.erase(p + 1, 1);
            --hi;
        } else {
            ++p;
        }
    }
    auto binary = [&](bool present, auto matches, auto apply) {
        for (int p = lo; present && p + 2 < hi;) {
            if (list.is_value(p) && it[p + 1].type == OperatorItem && matches(it[p + 1].code) && list.is_value(p + 2)) {
                list.set_value(p, apply(it[p + 1].code, it[p].value, it[p + 2].value));
                list.erase(p + 1, 2);
                hi -= 2;
            } else {
                ++p;
            }
        }
    };
    binary(powers, [](uint8_t op) { return op == kind::Power; },
           [&](uint8_t, float a, float b) { return arithmetic.power(a, b); });
    for (int p = lo; functions && p + 1 < hi;) {
        if (it[p].type == FunctionItem && list.is_value(p + 1)) {
            list.set_value(p, arithmetic.function(it[p].code, it[p + 1].value));
            list.erase(p + 1, 1);
            --hi;
        } else {
            ++p;
        }
    }
    binary(products, [](uint8_t op) { return op == kind::Multiply || op == kind::Divide; },
           [&](uint8_t op, float a, float b) { return arithmetic.arithmetic(op, a, b); });
    binary(sums, [](uint8_t op) { return op == kind::Plus || op == kind::Minus; },
           [&](uint8_t op, float a, float b) { return arithmetic.arithmetic(op, a, b); });
    // ( value ) and [ value ] lose their brackets.
    if (opening >= 0 && hi == lo + 1 && hi < list.count && list.is_value(lo)) {
        const bool round = list.is_operator(opening, kind::LeftParen) && list.is_operator(hi, kind::RightParen);
        const bool square = list.is_operator(opening, kind::LeftBracket) && list.is_operator(hi, kind::RightBracket);
        if (round || square) {
            it[lo].token = it[opening].token;  // the value now begins at its bracket
            list.erase(hi, 1);
            list.erase(opening, 1);
        }
    }
}

// How the passes ended.
enum class Reduced : uint8_t {
    Done,    // one item is left (a value or not), or the Arithmetic failed
    Stuck,   // a pass changed nothing: the expression cannot be reduced
};

// Passes while more than one item remains and the Arithmetic has not failed.
template <class Arithmetic>
Reduced reduce_items(ItemList& list, Arithmetic& arithmetic) {
    while (list.count > 1 && !arithmetic.failed()) {
        const int before = list.count;
        reduce_pass(list, arithmetic);
        if (list.count == before && !arithmetic.failed()) return Reduced::Stuck;
    }
    return Reduced::Done;
}

}  // namespace language
