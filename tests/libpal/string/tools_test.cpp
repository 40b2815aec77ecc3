#include <fnmatch.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "libpal/memory/alloc.h"
#include "libpal/string/cmdline.h"
#include "libpal/string/edit.h"
#include "libpal/string/fields.h"
#include "libpal/string/glob.h"
#include "libpal/string/key_value.h"
#include "libpal/string/names.h"
#include "libpal/string/quote.h"
#include "libpal/string/replace.h"
#include "libpal/string/search.h"
#include "libpal/string/sep_val.h"
#include "libpal/string/version.h"
#include "libpal/string/view.h"
#include "libpal/string/zz_list.h"
#include "support/process.h"

TEST(TextEdit, ChangesInPlace) {
  const struct {
    char* (*change)(char*);
    const char *text, *expected;
  } cases[] = {
      {str_trim, " \tx y\xa0 \r\n", "x y\xa0"},
      {str_trim, "  ", ""},
      {str_trim_quotes, "'\"a'b'", "a'b"},
      {str_rtrim_blank, "a\n \t", "a\n"},
      {str_drop_ends, "a", ""},
      {str_unquote_all, " \"' \"x\" '\" ", "x"},
      {str_unquote_all, "\"x'", "\"x'"},
      {[](char* t) { return str_delchars(t, ",;"); }, ",a;b,", "ab"},
      {[](char* t) { return str_rdelchar(t, '/'); }, "a/b/c", "a/bc"},
      {[](char* t) { return str_rdelchar(t, '/'); }, "abc", "abc"},
      {[](char* t) { return str_squeeze_chr(t, '/'); }, "//aa//", "/aa/"},
      {[](char* t) { return str_strip_pair(t, '"', '"'); }, "\"", "\""},
      {[](char* t) { return str_del_range(t, 1, SIZE_MAX); }, "abc", "a"},
      {[](char* t) { return str_del_str_exist_tail(t, ".ini"); }, "a.ini", "a"},
      {[](char* t) { return str_rejoin_sep(t, ", "); }, "a,b,c", "a, b,"},
      {[](char* t) { return str_replace_chr_n(t, 2, '.', '-'); }, "a.b.c.", "a-b-c."},
      {[](char* t) { return str_prepend(t, 4, "ab"); }, "cde", ""},
  };
  for (const auto& [change, text, expected] : cases) EXPECT_STREQ(change(std::string{text}.data()), expected) << text;

  char full[4] = "abc";
  EXPECT_EQ(str_add_chr_not_exist_tail(full, sizeof full, '\n'), 0);
  EXPECT_STREQ(full, "ab\n");
  char tiny[1] = "";
  EXPECT_EQ(str_add_chr_not_exist_tail(tiny, sizeof tiny, '\n'), -1);
}

TEST(TextEdit, ReplacesSubstrings) {
  EXPECT_STREQ(os_text{str_relace("a.b.", ".", "..")}.get(), "a..b..");
  EXPECT_STREQ(os_text{str_relace("ab", "", "x")}.get(), "ab");
  char out[5];
  EXPECT_STREQ(str_relace_imp("aaa", "a", "bb", 1, out, sizeof out), "bbaa");
  EXPECT_EQ(str_relace_buf("aaa", "a", "bb", out, sizeof out), nullptr);
}

TEST(TextSearch, FindsWordsAndCharacters) {
  const char* const text = "foobar foofoo Foo foo";
  EXPECT_EQ(str_find_word(text, "foo"), text + 18);
  EXPECT_EQ(str_ifind_word(text, "foo"), text + 14);
  EXPECT_EQ(str_find_word(text, ""), nullptr);
  EXPECT_EQ(str_chr_any(text, "zrb"), text + 5);
  EXPECT_EQ(str_chr_nth(text, ' ', 2), text + 13);
  EXPECT_TRUE(str_istarts_with("Hello World", "hello w"));
  EXPECT_FALSE(str_iends_with("a{", "A["));
  EXPECT_EQ(str_in_sep_list("tcp", "tcps|http", '|'), -1);

  char token[4];
  EXPECT_STREQ(str_ctok("abc;def", ";", token, sizeof token), ";def");
  EXPECT_EQ(str_ctok("abcd;", ";", token, sizeof token), nullptr);
}

TEST(ZzList, CountsCopiesAndFinds) {
  const char list[] = "a\0bc\0d\0";
  const char* items[3];
  size_t total = 0;
  EXPECT_EQ(str_split_zz(list, items, 2, &total), -1);
  ASSERT_EQ(str_split_zz(list, items, 3, &total), 3);
  EXPECT_EQ(total, sizeof list);
  EXPECT_EQ(str_zz_len(list, sizeof list), 6);
  EXPECT_EQ(str_zz_len(list, sizeof list - 1), -1);
  EXPECT_EQ(str_zz_find(os_text{str_zz_dup(list, 3)}.get(), "d"), 2);
  EXPECT_EQ(str_zz_dup(list, 2), nullptr);
}

TEST(Version, ComparesByNumber) {
  const struct {
    const char *a, *b;
    int order;
  } cases[] = {
      {"1.6.4", "1.6.3", 1}, {"1.6", "1.6.0", 0}, {"1.9", "1.10", -1}, {"0.9", "0.1", 0}, {"1.2.3.4.5", "1", -1}};
  for (const auto& [a, b, order] : cases) EXPECT_EQ(str_ver_cmp(a, b), order) << a;
  EXPECT_EQ(str_ver_pack("1.7.6.2"), 0x0001000700060002U);
}

TEST(Glob, AgreesWithTheCLibrary) {
  const char* const elements[] = {"a", "B", "*", "*", "?", "[a-c]", "[!a]", "[]]", "[a-]", "\\*"};
  const std::string characters = "aabB]-*";
  std::mt19937 random{1};
  for (int round = 0; round < 20000; ++round) {
    std::string pattern, text;
    for (size_t n = random() % 5; n > 0; --n) pattern += elements[random() % std::size(elements)];
    for (size_t n = random() % 5; n > 0; --n) text += characters[random() % characters.size()];
    const bool nocase = round % 2 == 0;
    ASSERT_EQ(pl_glob_match(pattern.c_str(), text.c_str(), nocase),
              fnmatch(pattern.c_str(), text.c_str(), nocase ? FNM_CASEFOLD : 0) == 0)
        << pattern << ' ' << text;
  }
  EXPECT_TRUE(pl_glob_match("[ab\\", "[ab\\"));
  EXPECT_TRUE(pl_glob_match_list("a.log", "*.txt|*.log"));
  EXPECT_FALSE(pl_glob_match_list("a.LOG", "*.txt|*.log"));
}

TEST(Names, ARefusalNamesItsReason) {
  char message[STR_NAME_MESSAGE_SIZE];
  EXPECT_FALSE(str_name_check("", STR_NAME_NO_EMPTY, message));
  EXPECT_STREQ(message, "Can't be empty");
  EXPECT_TRUE(str_name_check("a=b", STR_NAME_NO_FORBIDDEN | STR_NAME_NO_AMPERSAND, message));
  EXPECT_FALSE(str_name_check("a=b", STR_NAME_NO_FORBIDDEN | STR_NAME_NO_QUERY_CHARS, message));
  EXPECT_STREQ(message, "Can't Contain [&=]");
}

TEST(KeyValue, LooksUp) {
  char out[8];
  const auto found = [&](int result) { return result == 0 ? out : "absent"; };
  EXPECT_STREQ(found(str_kv_get_val("a=1&& b = 2=3 ", "&", "b", out, sizeof out)), "2=3");
  EXPECT_STREQ(found(str_kv_get_val("x&b=2", "&", "b", out, sizeof out)), "absent");
  EXPECT_STREQ(found(str_kv_get_val("b=12345678", "&", "b", out, sizeof out)), "absent");
  EXPECT_STREQ(found(str_kv_get_key("x&b=2", "&", '=', "2", out, sizeof out)), "b");
  EXPECT_STREQ(found(str_kv_get_val_unescape("a=%41", "a", out, sizeof out)), "A");
  EXPECT_STREQ(found(str_kv_get_bracket_val("a=1\nb=x[[y]]z", "b", out, sizeof out)), "[y]");
  EXPECT_STREQ(found(str_kv_get_line_val_unquote("ID='\"x\"'\n", "ID", out, sizeof out)), "\"x\"");
}

TEST(KeyValue, UpdatesAListOrKeepsItWhole) {
  char list[12] = "a=1;;b=2";
  str_kv_update(list, sizeof list, ";", set_always, "b", "3");
  str_kv_update(list, sizeof list, ";", set_exist, "c", "4");
  str_kv_update(list, sizeof list, ";", set_not_exist, "d", "5");
  EXPECT_EQ(str_kv_update(list, sizeof list, ";", set_always, "a", "12"), -1);
  EXPECT_EQ(str_kv_add_escaped(list, sizeof list, "e", "6"), -1);
  EXPECT_EQ(str_list_add(list, sizeof list, ";", "f"), -1);
  EXPECT_STREQ(list, "a=1;b=3;d=5");

  str_kv_update(list, sizeof list, ";", del_exist, "a", "");
  str_list_del(list, sizeof list, ";", "d=5");
  for (const char* item : {"ro", "ro", "r"}) str_list_add(list, sizeof list, ",;", item);
  EXPECT_STREQ(list, "b=3,ro,r");
}

TEST(Fields, PicksFieldsTokensAndWords) {
  char out[4];
  EXPECT_STREQ(str_get_field_buf("a::b", ":", 1, out, sizeof out), "");
  EXPECT_EQ(str_get_field_buf("a::b", ":", 3, out, sizeof out), nullptr);
  EXPECT_STREQ(str_get_nth_tok(std::string{"a::b:c"}.data(), ":", 1), "b");
  const char* const lines = "sda\nsda1 x\nsda  /mnt\r\n";
  EXPECT_STREQ(os_text{str_lines_find_field(lines, " ", "sda", 0, 1)}.get(), "/mnt");
  EXPECT_STREQ(os_text{str_lines_grep_field(lines, "sda", " ", 1)}.get(), "x");
  EXPECT_STREQ(str_substr_buf("abcdef", 1, 9, out, sizeof out), "bcd");
  EXPECT_EQ(str_substr("ab", 2, 1), nullptr);
  EXPECT_STREQ(str_get_sep_max_substr_buf("a,b,c", ',', out, sizeof out), "a");
  EXPECT_EQ(str_get_bool("Enabled"), 1);
  EXPECT_EQ(str_get_bool("OFF"), 0);
  EXPECT_EQ(str_get_bool("0"), -1);
}

TEST(SepVal, ScansAndPrintsTypedFields) {
  const char* const types = "u64|x32|int|str|str";
  char line[64];
  ASSERT_EQ(str_sprintf_sep_val(line, sizeof line, "\t", types, UINT64_MAX, 0xbeefU, -3, "", "a\\tb"), 5);
  EXPECT_STREQ(line, "18446744073709551615\tbeef\t-3\t\ta\\tb");

  uint64_t big = 0;
  uint32_t mask = 0;
  int small = 0;
  char *empty = nullptr, *name = nullptr;
  ASSERT_EQ(str_scanf_sep_val(line, "\t", false, "u64|x32|int|str|estr|u32", &big, &mask, &small, &empty, &name), 5);
  EXPECT_EQ(big, UINT64_MAX);
  EXPECT_EQ(mask, 0xbeefU);
  EXPECT_EQ(small, -3);
  EXPECT_STREQ(os_text{empty}.get(), "");
  EXPECT_STREQ(os_text{name}.get(), "a\tb");

  ASSERT_EQ(str_scanf_sep_val_inplace(line, "\t", true, "u64|str", &big, sizeof big, &name, sizeof name), 2);
  EXPECT_EQ(name, line + 21);
  EXPECT_EQ(str_scanf_sep_val("1", "\t", true, "u64", &mask, sizeof mask), -1);
  EXPECT_EQ(str_scanf_sep_val("1", "\t", false, "f32", &mask), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(str_sprintf_sep_val(line, 4, "\t", "u32|u32", 1234U, 5U), -1);
}

TEST(Quote, OnlyWhereNeeded) {
  char out[6];
  EXPECT_STREQ(str_quote_if_need("a b", out, sizeof out), "\"a b\"");
  EXPECT_STREQ(str_quote_if_need("\"a b", out, sizeof out), "\"a b");
  EXPECT_STREQ(str_quote_if_need("$a", out, sizeof out), "$a");
  EXPECT_STREQ(str_quote_if_need_var_sq("$a", out, sizeof out), "'$a'");
  EXPECT_STREQ(str_quote_if_need(nullptr, out, sizeof out), "\"\"");
  EXPECT_STREQ(str_quote_if_need("a bc", out, sizeof out), "");
}

TEST(Quote, AShellReadsTheWordBackUnchanged) {
  char word[64];
  EXPECT_STREQ(str_quote_shell("it's a''b", word, sizeof word), "'it'\\''s a'\"''\"'b'");
  for (const char* text : {"'", "$(echo x) `y` \\ \"z\"; *", "''\n'"}) {
    EXPECT_EQ(run_shell(std::string{"printf %s "} + str_quote_shell(text, word, sizeof word)).output, text);
  }
  EXPECT_EQ(str_quote_shell("ab", word, 4), nullptr);
}

TEST(Cmdline, SplitsIntoExactlyTheRoomItAskedFor) {
  const struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {R"(prog "a b" c\"d  e )", {"prog", "a b", "c\"d", "e"}},
      {R"("my prog"\ '' a\\"b c" x\y\\)", {"my prog\\", "", "a\\b c", "x\\y\\\\"}},
      {R"(p "a""b" 'open end)", {"p", "a\"b", "open end"}},
      {"", {""}},
  };
  for (const auto& [line, words] : cases) {
    size_t count = 0, size = 0;
    str_split_cmdline(line, nullptr, nullptr, &count, &size);
    std::vector<char*> argv(count);
    std::vector<char> chars(size);
    str_split_cmdline(line, argv.data(), chars.data(), &count, &size);
    EXPECT_EQ(argv.back(), nullptr);
    EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.end() - 1), words);
  }
}

TEST(Cmdline, JoinsAndPicksWords) {
  char out[10];
  const char* const argv[] = {"a", "b c", "too long", "d"};
  EXPECT_STREQ(str_join_args(2, argv, out, sizeof out), "a \"b c\" ");
  EXPECT_STREQ(str_replace_first_word(out, sizeof out, "ls", out), "ls \"b c\" ");
  EXPECT_STREQ(str_join_args(4, argv, out, sizeof out), "");

  char line[] = "\"a b\" c";
  EXPECT_EQ(str_chop_first_word(line), line + 5);
  EXPECT_STREQ(line, "\"a b\"");
  EXPECT_EQ(str_chop_first_word(line), nullptr);
}

TEST(Utf8, IsOnlyWhatAStrictDecoderTakes) {
  for (const char* text : {"", "a\x7f", "\u0080\u07ff\u0800\ud7ff\ue000\U00010000\U0010ffff"}) {
    EXPECT_TRUE(sv_is_utf8(text)) << text;
  }
  for (const char* text :
       {"\x80", "\xe9", "\xc3z", "\xc1\xbf", "\xe0\x9f\xbf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff"}) {
    EXPECT_FALSE(sv_is_utf8(text)) << text;
  }
}
