// Filter rules, and their verdict on a log record. The second part is the record's message, a third an included file.
#include <optional>
#include <vector>

#include "fuzz/outside.h"
#include "libbsv/record.h"
#include "libbsv/registry.h"
#include "libpal/basic/log.h"
#include "libpal/basic/verr.h"
#include "libpal/memory/alloc.h"
#include "libpal/qexpr/qexpr.h"

namespace {

/// One text for each statement; nothing when the rules do not parse.
std::optional<std::vector<std::string>> statements(const char* text) {
  std::vector<std::string> all;
  const auto add = [&](const qexpr_rule& rule, bool /*literal*/) {
    all.push_back(std::to_string(rule.enabled) + std::to_string(rule.kind) + std::to_string(rule.opcode) + ' ' +
                  rule.name + '\n' + rule.value);
    return true;
  };
  return qexpr_parse(text, add, nullptr) ? std::optional{all} : std::nullopt;
}

void check_formatting(const char* text) {
  const os_text formatted{qexpr_format_rules(text, nullptr)};
  REQUIRE(statements(text) == (formatted ? statements(formatted.get()) : std::nullopt));
}

}  // namespace

void fuzz(const std::string& text) {
  check_formatting(text.c_str());

  uint8_t record[BSV_RECORD_BUFFER_SIZE];
  const int len = bsv_log_pack(record, LOG2_WARN, "pal", "file.cpp", 12, "func", next_part().c_str());
  const qexpr_ptr filter{qexpr_create(nullptr)};
  char error[VERR_TEXT_SIZE] = "";
  if (qexpr_load_rules(filter.get(), text.c_str(), error) != 0) {
    REQUIRE(*error != '\0' && !qexpr_has_rules(filter.get()));
    return;
  }
  const bsv_value_ptr schema{bsv_type_open_value(BSV_TYPE_LOG_BE)};
  bsv_log_filter_check(filter.get(), schema.get(), record, len);
  qexpr_rules_crc(filter.get());
}
