// The operators of filter rules.
#pragma once

#include "libpal/value/value.h"

inline constexpr int QEXPR_OP_FINDHEX = 0;
inline constexpr int QEXPR_OP_EQ = 2;
inline constexpr int QEXPR_OP_LT = 6;
inline constexpr int QEXPR_OP_GT = 7;
inline constexpr int QEXPR_OP_LE = 10;
inline constexpr int QEXPR_OP_GE = 11;
inline constexpr int QEXPR_OP_FIND = 14;
inline constexpr int QEXPR_OP_GFIND = 18;  ///< Finds a whole word.
inline constexpr int QEXPR_OP_STARTSWITH = 22;
inline constexpr int QEXPR_OP_ENDSWITH = 26;
inline constexpr int QEXPR_OP_GLOB = 30;
inline constexpr int QEXPR_OP_MATCH = 34;

/// Added to any code but those of the four orderings, it gives the negation.
inline constexpr int QEXPR_OP_NOT = 1;
/// Added to any code but those of "findhex", it gives the form that ignores the case of texts.
inline constexpr int QEXPR_OP_NOCASE = 2;

/// Answers -1 for an unknown name.
int qexpr_opcode_code(const char* name);
const char* qexpr_opcode_name(int opcode);

bool expr_operate_str(int opcode, const char* text, const char* pattern, bool ignore_case, bool debug);

/// Holds the decimal text of any number.
inline constexpr size_t QEXPR_NUMBER_TEXT_SIZE = sizeof "18446744073709551615";

/// A text as it is, or a number written into `buf`; empty for any other type.
const char* qexpr_variable_text(const value2& variable, char (&buf)[QEXPR_NUMBER_TEXT_SIZE]);

/// Applies an operator to a text or an unsigned number, with the variable on the left. A number is compared as one,
/// searched by "findhex" in its bytes as the host stores them, and otherwise taken as its decimal text.
bool qexpr_operate(const value2& variable, const char* value, int opcode, bool ignore_case);
