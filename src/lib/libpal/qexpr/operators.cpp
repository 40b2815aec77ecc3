#include "libpal/qexpr/operators.h"

#include <strings.h>

#include <cinttypes>
#include <compare>
#include <cstdio>
#include <cstring>
#include <span>

#include "libpal/basic/log.h"
#include "libpal/qexpr/byte_search.h"
#include "libpal/regex/regex.h"
#include "libpal/string/glob.h"
#include "libpal/string/search.h"
#include "libpal/string/view.h"
#include "libpal/utils/id_table.h"
#include "libpal/value/number.h"

namespace {

constexpr pl_id_entry OPERATORS[] = {
    {QEXPR_OP_EQ, "=="},
    {QEXPR_OP_EQ + QEXPR_OP_NOT, "!="},
    {QEXPR_OP_LT, "<"},
    {QEXPR_OP_LE, "<="},
    {QEXPR_OP_GT, ">"},
    {QEXPR_OP_GE, ">="},
    {QEXPR_OP_FIND, "find"},
    {QEXPR_OP_FIND + QEXPR_OP_NOT, "!find"},
    {QEXPR_OP_GFIND, "gfind"},
    {QEXPR_OP_GFIND + QEXPR_OP_NOT, "!gfind"},
    {QEXPR_OP_FINDHEX, "findhex"},
    {QEXPR_OP_FINDHEX + QEXPR_OP_NOT, "!findhex"},
    {QEXPR_OP_STARTSWITH, "startswith"},
    {QEXPR_OP_STARTSWITH + QEXPR_OP_NOT, "!startswith"},
    {QEXPR_OP_ENDSWITH, "endswith"},
    {QEXPR_OP_ENDSWITH + QEXPR_OP_NOT, "!endswith"},
    {QEXPR_OP_GLOB, "glob"},
    {QEXPR_OP_GLOB + QEXPR_OP_NOT, "!glob"},
    {QEXPR_OP_MATCH, "match"},
    {QEXPR_OP_MATCH + QEXPR_OP_NOT, "!match"},
};

/// From QEXPR_OP_EQ on, the codes come in fours: two operators, then the same two ignoring case.
bool is_nocase_form(int opcode) { return opcode >= QEXPR_OP_EQ && ((opcode - QEXPR_OP_EQ) & QEXPR_OP_NOCASE) != 0; }

int plain_form(int opcode) { return is_nocase_form(opcode) ? opcode - QEXPR_OP_NOCASE : opcode; }

bool is_comparison(int opcode) { return opcode >= QEXPR_OP_EQ && opcode < QEXPR_OP_FIND; }

bool is_negated(int opcode) { return (opcode & QEXPR_OP_NOT) != 0; }

bool satisfies(int comparison, std::strong_ordering order) {
  switch (comparison) {
    case QEXPR_OP_LT: return std::is_lt(order);
    case QEXPR_OP_GT: return std::is_gt(order);
    case QEXPR_OP_LE: return std::is_lteq(order);
    case QEXPR_OP_GE: return std::is_gteq(order);
    default: return std::is_eq(order) != is_negated(comparison);
  }
}

bool finds(int search, const char* text, const char* pattern, bool nocase) {
  switch (search) {
    case QEXPR_OP_FINDHEX: return qexpr_findhex(text, std::strlen(text), pattern) != nullptr;
    case QEXPR_OP_FIND: return nocase ? str_istr(text, pattern) != nullptr : sv_contains(text, pattern);
    case QEXPR_OP_GFIND: return (nocase ? str_ifind_word : str_find_word)(text, pattern) != nullptr;
    case QEXPR_OP_STARTSWITH: return (nocase ? str_istarts_with : str_starts_with)(text, pattern);
    case QEXPR_OP_ENDSWITH: return (nocase ? str_iends_with : str_ends_with)(text, pattern);
    case QEXPR_OP_GLOB: return pl_glob_match_list_imp(text, pattern, nocase, false);
    case QEXPR_OP_MATCH: return (nocase ? regmatch_icase : regmatch)(text, pattern);
    default: return false;
  }
}

/// In bytes; 0 for what is no unsigned number.
size_t width_of(val_type type) {
  switch (type) {
    case VALUE_TYPE_U8: return sizeof(uint8_t);
    case VALUE_TYPE_U16: return sizeof(uint16_t);
    case VALUE_TYPE_U32: return sizeof(uint32_t);
    case VALUE_TYPE_U64: return sizeof(uint64_t);
    default: return 0;
  }
}

uint64_t number_of(const value2& variable) {
  return variable.type == VALUE_TYPE_U64 ? variable.value.u64 : variable.value.u32;
}

bool number_holds_bytes(uint64_t number, size_t width, const char* hex) {
  const std::span bytes = std::as_bytes(std::span{&number, 1});
  const std::span low = std::endian::native == std::endian::big ? bytes.last(width) : bytes.first(width);
  return qexpr_findhex(low.data(), low.size(), hex) != nullptr;
}

}  // namespace

int qexpr_opcode_code(const char* name) { return pl_id_table_find_str(name, OPERATORS, std::size(OPERATORS)); }

const char* qexpr_opcode_name(int opcode) { return pl_id_table_name(opcode, OPERATORS); }

bool expr_operate_str(int opcode, const char* text, const char* pattern, bool ignore_case, bool debug) {
  const bool nocase = ignore_case || is_nocase_form(opcode);
  opcode = plain_form(opcode);
  if (debug) PL_LOG(LOG2_DBG, "%s [%s] [%s]\n", qexpr_opcode_name(opcode), text, pattern);

  if (is_comparison(opcode)) return satisfies(opcode, (nocase ? strcasecmp : std::strcmp)(text, pattern) <=> 0);
  return finds(opcode & ~QEXPR_OP_NOT, text, pattern, nocase) != is_negated(opcode);
}

const char* qexpr_variable_text(const value2& variable, char (&buf)[QEXPR_NUMBER_TEXT_SIZE]) {
  if (variable.type == VALUE_TYPE_STRING) return sv_of(variable.value.text).data();
  if (width_of(variable.type) == 0) return "";
  std::snprintf(buf, sizeof buf, "%" PRIu64, number_of(variable));
  return buf;
}

bool qexpr_operate(const value2& variable, const char* value, int opcode, bool ignore_case) {
  if (variable.type != VALUE_TYPE_STRING) {
    const size_t width = width_of(variable.type);
    if (width == 0) return false;
    const uint64_t number = number_of(variable);
    if (is_comparison(opcode)) return satisfies(plain_form(opcode), number <=> str_to_u64(value));
    if (opcode < QEXPR_OP_EQ) return number_holds_bytes(number, width, value) != is_negated(opcode);
  }
  char digits[QEXPR_NUMBER_TEXT_SIZE];
  return expr_operate_str(opcode, qexpr_variable_text(variable, digits), value, ignore_case, false);
}
