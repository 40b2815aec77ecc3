/*
 * Feeds rule texts to a filter and checks its verdicts, its error messages and the texts it writes
 * back; the byte searches are tested on their own. For a verdict the filter fetches its variables
 * through sample_record or from a context. A successful load replaces the rules of the one before,
 * which the loops over many texts rely on.
 */
#include "libpal/qexpr/qexpr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "libpal/basic/verr.h"
#include "libpal/hash/crc.h"
#include "libpal/memory/alloc.h"
#include "libpal/qexpr/byte_search.h"
#include "libpal/qexpr/operators.h"
#include "libpal/string/str_map.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/scoped.h"

namespace {

// The answer -1 marks an unknown name, which requires that out comes in without a type. The two
// bytes of port are equal, so a search by bytes gives the same answer in either byte order.
int sample_record(const char* name, value2* out, void* /*user*/) {
  const std::string_view field = name;
  if (field == "level") *out = {.type = VALUE_TYPE_U8, .value = {.u32 = 6}};
  if (field == "sec") *out = {.type = VALUE_TYPE_U64, .value = {.u64 = 5000000000}};
  if (field == "port") *out = {.type = VALUE_TYPE_U16, .value = {.u32 = 0x1212}};
  if (field == "msg") *out = {.type = VALUE_TYPE_STRING, .value = {.text = "Disk disks: FULL\t1"}};
  return out->type != VALUE_TYPE_NONE ? 0 : -1;
}

class Qexpr : public testing::Test {
 protected:
  int load(const std::string& rules) { return qexpr_load_rules(filter.get(), rules.c_str(), error); }
  std::string dump() { return os_text{qexpr_dump_rules_str(filter.get())}.get(); }

  bool keeps(const std::string& rules) {
    EXPECT_EQ(load(rules), 0) << rules << ": " << error;
    return !qexpr_filter_drop(filter.get(), sample_record, nullptr);
  }

  qexpr_ptr filter{qexpr_create(nullptr)};
  char error[VERR_TEXT_SIZE] = "";
  const temp_dir dir;
};

}  // namespace

TEST_F(Qexpr, ComparesNumbersAsNumbersAndTextsWithoutCase) {
  // As text, 6 would come after 10. sec is 5,000,000,000, which cut to 32 bits would be
  // 705,032,704 and below the bound.
  for (const char* rule : {"level == 6", "level != 5", "level <10", "level<=6", "level >= 6", "sec > 4294967296",
                           "msg > DISK", "msg == \"disk disks: full\\t1\""}) {
    EXPECT_TRUE(keeps(rule)) << rule;
  }
  // 262 is 256 + 6 and would equal 6 if it were cut to the variable's 8 bits.
  for (const char* rule : {"level == 262", "level != 6", "level < 6", "level <= 5", "level > 6", "level >= 10",
                           "msg == disk", "msg <= DISK"}) {
    EXPECT_FALSE(keeps(rule)) << rule;
  }
}

TEST_F(Qexpr, EverySearchHasItsNegation) {
  // gfind refuses isk although the text contains it, and glob has to cover the whole text. In
  // findhex a ? is one whole byte: 44?736b fits 44 69 73 6b, the bytes of Disk. Numbers are
  // searched as decimal text, but by their bytes in findhex.
  const struct {
    std::string name, op, found, missing;
  } cases[] = {
      {"msg", "find", "full", "empty"},          {"msg", "gfind", "DISKS", "isk"},
      {"msg", "startswith", "disk", "full"},     {"msg", "endswith", "l\\t1", "disk"},
      {"msg", "glob", "x*|d?sk*1", "disk"},      {"msg", "match", "'^d.*[0-9]$'", "^full"},
      {"msg", "findhex", "44?736b", "44??736b"}, {"msg", "findhex", "0931", "09zz"},
      {"port", "findhex", "1212", "00"},         {"sec", "startswith", "500", "0"},
  };
  for (const auto& [name, op, found, missing] : cases) {
    EXPECT_TRUE(keeps(name + " " + op + " " + found)) << op;
    EXPECT_FALSE(keeps(name + " !" + op + " " + found)) << op;
    EXPECT_FALSE(keeps(name + " " + op + " " + missing)) << op;
    EXPECT_TRUE(keeps(name + " !" + op + " " + missing)) << op;
  }
}

TEST_F(Qexpr, TheFirstDecidingConditionWinsElseTheLast) {
  // In or mode a comparison that holds decides, in and mode one that fails; a leading ! then turns
  // the outcome round, and if none decides the last one counts. For level 6, the text "! level ==
  // 1; level == 1" has two comparisons that fail: or goes on to the last and drops, and stops at
  // the first and keeps.
  const struct {
    // A rule marked ~ counts as absent. An unknown variable is passed over, and keeps the record
    // if it stands alone. A comment after # ends at the line end or at a semicolon, one in single
    // quotes may span lines.
    std::string rules;
    bool kept_by_or, kept_by_and;
  } cases[] = {
      {"", false, true},
      {"~ level == 6", false, true},
      {"! level == 6", false, false},
      {"! level == 1", true, true},
      {"level == 1; level == 6", true, false},
      {"level == 6; ! level == 6", true, false},
      {"! level == 1; level == 1", false, true},
      {"nothing == 1", true, true},
      {"level == 1 # level == 6\n' level == 6\n level == 6 ' nothing == 1", false, false},
      {"# a comment; level == 6", true, true},
  };
  for (const auto& [rules, kept_by_or, kept_by_and] : cases) {
    EXPECT_EQ(keeps("@rule_mode or\n" + rules), kept_by_or) << rules;
    EXPECT_EQ(keeps("@rule_mode and\n" + rules), kept_by_and) << rules;
  }
}

TEST_F(Qexpr, ARefusedTextSaysWhereAndChangesNothing) {
  write_file(dir / "nested", "@include x");
  const struct {
    std::string rules, message;
  } cases[] = {
      {"a == 1\n 9 == 1", "2:2 [9-0x39] error: Var must start with letter or underscore"},
      {"~ ~", "1:3 [~-0x7e] error:  ban_cmd character cannot appear"},
      {"a% == 1", "1:2 [%-0x25] syntax error=2"},
      {"a % 1", "1:3 [%-0x25] syntax error=3"},
      {"a find% 1", "1:7 [%-0x25] syntax error=4"},
      {"a ==\n1", "1:5 [\n-0x a] syntax error=5"},
      {"a == \"b\" c", "1:10 [c-0x63] syntax error=6"},
      {"a ==", "1:0 mode=5 Incomplete expression error"},
      {"\na == \"b\\", "2:0 mode=6 Incomplete expression error"},
      {"' no end", "1:0 mode=0 Incomplete expression error"},
      {"a <> 1", "1:0 opcode=[<>] Unsupported"},
      {"@rule_mode xor", "rule_mode = xor error, [or and]"},
      {"@rule_mode and; @exit now", "unsupprot cmd [exit] error"},
      {"@include /no/such", "include [/no/such][/no/such] error: No such file or directory"},
      {"@include " + dir / "nested", "Only one level of include is supported"},
  };
  // Rules are loaded first, so that a refusal has something to spoil. Some of the texts start with
  // a valid rule or mode, which must not take effect either.
  ASSERT_EQ(load("level == 6"), 0);
  const std::string before = dump();
  for (const auto& [rules, message] : cases) {
    EXPECT_EQ(load(rules), -1) << rules;
    EXPECT_EQ(error, message);
    EXPECT_EQ(dump(), before) << rules;
  }
  ASSERT_EQ(load("level == 6"), 0);
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(qexpr_load_file(filter.get(), "/no/such", error), -1);
  EXPECT_STREQ(error, "file open failed");
}

TEST_F(Qexpr, DumpsAndCopiesMainAndIncludedRules) {
  const scoped_env rules_dir{"RULES", dir.path()};
  write_file(dir / "a b", "@rule_mode and\n!level > 7");
  write_file(dir / "main", "~ ! msg find 'a b\\t'; @include \"$RULES/a b\"");
  ASSERT_EQ(qexpr_load_file(filter.get(), (dir / "main").c_str(), error), 0) << error;
  const std::string text =
      "# rule_mode=and\n"
      "#main----------------------\n"
      "~ ! msg find \"a b\\t\"\n"
      "@ include '$RULES/a b'\n"
      "#include-------------------\n"
      "@ rule_mode and\n"
      "! level > 7\n"
      "#end-----------------------\n";
  EXPECT_EQ(dump(), text);
  EXPECT_TRUE(qexpr_has_rules(filter.get()));

  const qexpr_ptr copy{qexpr_create(nullptr)};
  qexpr_copy_rules(copy.get(), filter.get());
  EXPECT_EQ(qexpr_rules_crc(copy.get()), hash_crc64(text.data(), text.size(), 0));
}

TEST_F(Qexpr, FormattingKeepsTheMeaningOfEveryValue) {
  // The value a\0001 holds the octal escape \000 and a 1, and ends at that zero byte, so just a is
  // left.
  const char* const rules = R"(a==1;b find "x;y" # note
      c == ''; d == 'say "hi"'; e match 'x$'; f == a\0001; @include 'a b'; @include a\\b)";
  const char* const lines = R"( a == 1
 b find "x;y"
 c == ""
 d == "say \"hi\""
 e match 'x$'
 f == a
@ include "a b"
@ include a\\b
)";
  EXPECT_STREQ(os_text{qexpr_format_rules(rules, error)}.get(), lines);
  EXPECT_STREQ(os_text{qexpr_format_rules(lines, error)}.get(), lines);
  EXPECT_EQ(qexpr_check_syntax("a ==", nullptr), -1);
}

TEST_F(Qexpr, AContextSuppliesVariablesExpansionsAndCase) {
  const value2 size{.type = VALUE_TYPE_U32, .value = {.u32 = 7}};
  const str_map_ptr typed{str_map_new(0)}, texts{str_map_new(0)}, expansions{str_map_new(0)};
  str_map_set(typed.get(), "size", &size);
  str_map_set(texts.get(), "who", "Ann");
  str_map_set(expansions.get(), "NAME", "Ann");
  const scoped_env name{"NAME", "Bob"}, size_text{"SIZE", "7"};
  const qexpr_ctx ctx{typed.get(), texts.get(), expansions.get()};
  filter.reset(qexpr_create(&ctx));

  // $NAME gives Ann from the context, not Bob from the environment, which serves SIZE as the
  // context has none. Single quotes prevent the expansion, and ann fails because letter case
  // counts in a filter with this context.
  const struct {
    const char* rule;
    bool dropped;
  } cases[] = {{"who == $NAME", false}, {"who == '$NAME'", true}, {"who == ann", true}, {"size == ${SIZE}", false}};
  for (const auto& [rule, dropped] : cases) {
    ASSERT_EQ(load(rule), 0) << error;
    EXPECT_EQ(qexpr_filter_drop(filter.get(), nullptr, nullptr), dropped) << rule;
  }
  ASSERT_EQ(load("who == $last_year"), 0);
  EXPECT_TRUE(contains(dump(), " who == 20"));
  // With a context an unknown variable is refused at load; without one it loads and is settled by
  // the record.
  EXPECT_EQ(load("age == 1"), -1);
  EXPECT_STREQ(error, "var [age] does not exist");
}

TEST_F(Qexpr, AddedRulesCountOnlyOnceCommitted) {
  EXPECT_EQ(qexpr_add_rules(filter.get(), true, "level", "=~", "6", QEXPR_KEEP), -1);
  for (int n = 0; n < 200; ++n) ASSERT_EQ(qexpr_add_rules(filter.get(), true, "level", ">", "9", QEXPR_DROP), 0);
  EXPECT_FALSE(qexpr_has_rules(filter.get()));
  ASSERT_EQ(qexpr_commit(filter.get(), error), 0);
  EXPECT_EQ(qexpr_main_count(filter.get()), 200U);

  int drops = 0;
  const auto count = [](bool, bool, const char*, int opcode, const char*, qexpr_rule_kind kind, void* user) {
    *static_cast<int*>(user) += kind == QEXPR_DROP && opcode == QEXPR_OP_GT;
  };
  qexpr_foreach_rule(filter.get(), count, &drops);
  EXPECT_EQ(drops, 200);
}

TEST(ByteSearch, AgreesWithTheStandardSearchAndStaysInsideTheData) {
  for (uint32_t seed = 1; seed < 500; ++seed) {
    std::string letters = random_bytes(24, seed);
    // Two letters make near misses frequent. The pattern has 1 to 4 of them and the data 0 to 19,
    // in a vector of exactly that length, so that a sanitizer can see a read past its end.
    for (char& c : letters) c = static_cast<char>('a' + (c & 1));
    const std::string pattern = letters.substr(20, seed % 4 + 1);
    const std::vector<uint8_t> data(letters.begin(), letters.begin() + seed % 20);

    const size_t at = letters.substr(0, data.size()).find(pattern);
    const uint8_t* const expected = at != std::string::npos ? &data[at] : nullptr;
    EXPECT_EQ(mem_search_str(data.data(), data.size(), pattern.c_str()), expected) << seed;
    EXPECT_EQ(mem_search_wild(data.data(), data.size(), pattern.data(), pattern.size(), "____"), expected) << seed;
  }
  // No match for an empty pattern, which std::string would find at 0, nor for a mask shorter than
  // its pattern.
  EXPECT_EQ(mem_search_str("abc", 3, ""), nullptr);
  EXPECT_EQ(mem_search_wild("abc", 3, "ab", 2, "?"), nullptr);
}
