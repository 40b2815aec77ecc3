/*
 * Checks base64, hex, percent and other escapes, and the reading of numbers, mostly by tables that
 * pair an input with its exact result. Small buffers show whether a routine keeps to its room and
 * what it leaves behind when it refuses. Results of the alloc routines belong to the caller, who
 * wraps them in an owning pointer or frees them by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "libpal/memory/alloc.h"
#include "libpal/string/base64.h"
#include "libpal/string/escape.h"
#include "libpal/string/hex.h"
#include "libpal/string/number.h"
#include "libpal/string/percent.h"
#include "libpal/string/view.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/process.h"

using namespace std::string_literals;

TEST(Base64, MatchesThePublishedVectors) {
  const struct {
    std::string bytes, standard, url_safe;
  } cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg,,"},
      {"fo", "Zm8=", "Zm8,"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg,,"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE,"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/", "-_-_"},
  };
  for (const auto& [bytes, standard, url_safe] : cases) {
    EXPECT_EQ(os_text{str_base64_encode_alloc(bytes.data(), bytes.size())}.get(), standard);
    EXPECT_EQ(os_text{str_base64url_encode_alloc(bytes.data(), bytes.size())}.get(), url_safe);
    for (const std::string& text : {standard, url_safe}) {
      size_t count = 0;
      const os_ptr<uint8_t[]> decoded{str_base64_decode_alloc(text.c_str(), &count)};
      EXPECT_EQ(std::string(decoded.get(), decoded.get() + count), bytes);
    }
  }
}

TEST(Base64, StaysInsideItsBuffer) {
  char four[4];
  char five[5];
  EXPECT_EQ(str_base64_encode("abc", 3, four, sizeof four), -1);
  EXPECT_STREQ(str_base64_encode_str_buf("ab", five, sizeof five), "YWIA");
  EXPECT_EQ(str_base64_encode_str("abcd", five, sizeof five), -1);
  EXPECT_EQ(str_base64_decode("Zm9vYmE=", four, sizeof four), -1);
  EXPECT_EQ(str_base64_decode("Y W", four, sizeof four), -1);

  std::fill_n(four, sizeof four, 'x');
  EXPECT_STREQ(str_base64_decode_buf("Zm8=", four, sizeof four), "fo");
  // The decoded bytes are foo and a zero, which fill the buffer and end the text themselves. The
  // next input decodes to foob, with no room left for an end, and gives an empty text.
  EXPECT_STREQ(str_base64_decode_buf("Zm9vAA==", four, sizeof four), "foo");
  EXPECT_STREQ(str_base64_decode_buf("Zm9vYg==", four, sizeof four), "");
}

TEST(Hex, EncodesAndDecodes) {
  char out[9];
  EXPECT_FALSE(str_bin2hex_buf("\x00\x7f\x80\xff", 4, out, 8));
  EXPECT_TRUE(str_bin2hex_buf("\x00\x7f\x80\xff", 4, out, 9));
  EXPECT_STREQ(out, "007f80ff");
  EXPECT_STREQ(os_text{str_str2hex_alloc("pw")}.get(), "7077");

  // Without a buffer the answer is the room needed, two bytes and a terminator; with one it is the
  // two bytes written.
  EXPECT_EQ(str_hex2bin("0aFF", true, nullptr, 0), 3);
  EXPECT_EQ(str_hex2bin("0aFF", true, out, 2), -1);
  EXPECT_EQ(str_hex2bin("0aFF", true, out, 3), 2);
  EXPECT_STREQ(out, "\x0a\xff");
  for (const char* bad : {"abc", "0g", "-1"}) EXPECT_EQ(str_hex2bin(bad, false, out, sizeof out), -1) << bad;
  // 31323334 is 1234, whose digits are then swapped in pairs. 3141 is 1A and is refused for its
  // letter.
  EXPECT_STREQ(os_text{str_hex2digits_alloc("31323334", false)}.get(), "2143");
  EXPECT_EQ(str_hex2digits_alloc("3141", false), nullptr);
}

TEST(Hex, ReadsSeparatedPairsAndPatterns) {
  char mac[3];
  EXPECT_EQ(str_hex_sep2bin("01:aB:ff", ':', mac, sizeof mac), 0);
  EXPECT_EQ(to_hex({mac, sizeof mac}), "01abff");
  for (const char* bad : {"01:02:03:04", "0102", "01:2"}) {
    EXPECT_EQ(str_hex_sep2bin(bad, ':', mac, sizeof mac), 1) << bad;
  }
  EXPECT_EQ(str_hex2bin_skip_sep("41-42.4", 7, mac, sizeof mac), 2);

  uint8_t* value = nullptr;
  char* mask = nullptr;
  size_t count = 0;
  // A digit needs its partner before a ? may follow. The ? stands for a whole byte, with value 0
  // and a ? in the mask.
  EXPECT_EQ(str_hex_pattern_alloc("41?4", &value, &count, &mask), -1);
  ASSERT_EQ(str_hex_pattern_alloc("41??42", &value, &count, &mask), 4);
  EXPECT_EQ(std::string(value, value + count), "A\0\0B"s);
  EXPECT_STREQ(os_text{mask}.get(), "_??_");
  os_free(value);
}

TEST(Percent, EscapesByClass) {
  const std::string text = "a #%&='\"~\x7f\xe9\n";
  const struct {
    str_escape_class kind;
    const char* expected;
  } cases[] = {
      {STR_ESCAPE_URI, "a%20%23%25&='\"~%7F%E9%0A"},
      {STR_ESCAPE_ARGS, "a%20%23%25%26%3D'\"~%7F%E9%0A"},
      {STR_ESCAPE_URI_COMPONENT, "a%20%23%25%26%3D%27%22~%7F%E9%0A"},
      {STR_ESCAPE_HTML, "a%20%23%25&=%27%22~%7F%E9%0A"},
      {STR_ESCAPE_REFRESH, "a%20#%&=%27%22~%7F%E9%0A"},
      {STR_ESCAPE_CONTROL, "a%20#%25&='\"~\x7f\xe9%0A"},
  };
  for (const auto& [kind, expected] : cases) EXPECT_EQ(str_percent_escaped(text, kind), expected);
  const std::string bytes = random_bytes(2000);
  EXPECT_EQ(str_percent_decoded(str_percent_escaped(bytes)), bytes);
}

TEST(Percent, DecodesMalformedTextAndChecksItsRoom) {
  // %41 is A; %zz loses just its percent sign, while %4g and the unfinished %4 vanish whole.
  EXPECT_EQ(str_percent_decoded("x%41%zz%4g%4"), "xAzz");
  EXPECT_EQ(str_percent_decoded("a%"), "a");
  // Decoding as a URI ends behind the question mark; the redirect form leaves the blank and the
  // byte above ASCII encoded.
  EXPECT_EQ(str_percent_decoded("a%3Fb", STR_UNESCAPE_URI), "a?");
  EXPECT_EQ(str_percent_decoded("%20%41%e9", STR_UNESCAPE_REDIRECT), "%20A%e9");
  char out[4] = "old";
  EXPECT_EQ(str_escape_url_args("a ", out, sizeof out), -1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(str_unescape_url_args("a%41", out, sizeof out), -1);
}

TEST(Escape, WritesJsonTabAndCsvFields) {
  EXPECT_STREQ(os_text{str_escape_json_alloc("\"\\\t\x1f\xe9")}.get(), "\\\"\\\\\\t\\u001F\xe9");
  EXPECT_STREQ(os_text{str_escape_tab_alloc("\\\\\\\"\n\x01")}.get(), "\\\\\\\\\\\\\"\\n\\\x01");
  EXPECT_STREQ(os_text{str_escape_csv_alloc("a,b")}.get(), "\"a,b\"");
  // A field that starts with a quote of its own still needs the outer pair, or its comma would split it.
  EXPECT_STREQ(os_text{str_escape_csv_alloc("\"a,b")}.get(), "\"\\\"a,b\"");

  char out[9] = "old";
  // The CSV form refuses without touching out, the JSON form empties it. The seven characters
  // would fit plain, but not with two quotes and the end.
  EXPECT_STREQ(str_escape_csv("1234567", out, sizeof out), "old");
  EXPECT_STREQ(str_escape_json("\n\n\n\n\nx", out, sizeof out), "");
  // Length 0 means a list that ends at an empty string, here through the literal's own terminator.
  // With a length given, a list not ended within it reads as empty.
  EXPECT_STREQ(str_escape_tab_zz_buf("a\0b\0", 0, out, sizeof out), "a\\0b\\0\\0");
  const char unterminated[] = {'a', 'b'};
  EXPECT_STREQ(str_escape_tab_zz_buf(unterminated, sizeof unterminated, out, sizeof out), "\\0\\0");
}

TEST(Escape, DecodesCEscapes) {
  // An octal escape takes three digits at most, so \1011 is A and 1, while a hex escape takes the
  // whole run of f and keeps the low byte. An unknown escape loses its backslash, a backslash at
  // the end stays.
  const struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"\\x41\\101\\n", "AA\n"}, {"a\\0b", "a\0b"s}, {"\\1011\\e", "A1\x1b"},
      {"\\q\xff", "q\xff"},      {"end\\", "end\\"}, {"\\xffffffff.", "\xff."},
  };
  for (const auto& [text, expected] : cases) {
    char out[5];
    size_t length = 0;
    str_unescape_cstr_buf(text, out, sizeof out, &length);
    EXPECT_EQ(std::string(out, length - 1), expected);
  }
  char out[2];
  size_t length = 0;
  EXPECT_STREQ(str_unescape_cstr_buf("ab", out, sizeof out, &length), "");
  EXPECT_EQ(length, 1U);
}

TEST(Escape, EchoLeavesWhatItCannotUseUnread) {
  // 777 is 511 in octal and too large for a byte, so 77 gives ? (63) and the last 7 stays unread.
  // An unknown letter gives the backslash itself.
  const struct {
    const char* text;
    char decoded;
    const char* rest;
  } cases[] = {{"777", '?', "7"}, {"1011", 'A', "1"}, {"tx", '\t', "x"}, {"q", '\\', "q"}, {"", '\\', ""}};
  for (auto [cursor, decoded, rest] : cases) {
    EXPECT_EQ(str_unescape_echo_chr(&cursor), decoded);
    EXPECT_STREQ(cursor, rest);
  }
}

TEST(NumberText, ReadsToTheEdgeOfEachWidth) {
  EXPECT_EQ(str_atoi("  -2147483648 "), INT32_MIN);
  EXPECT_EQ(str_atoi("+2147483647"), INT32_MAX);
  EXPECT_EQ(str_atoll("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(str_ato64u("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(str_ato32x("DEADbeef"), 0xdeadbeef);
  EXPECT_EQ(str_ato8u("0000000000255"), 255);
  EXPECT_EQ(sv_to_int<int8_t>("-128"), -128);
  // Unlike str_atoi, this reader takes neither blanks nor a plus sign.
  for (const char* bad : {"", "128", "1 ", "+1"}) EXPECT_FALSE(sv_to_int<int8_t>(bad)) << bad;
}

TEST(NumberText, EveryRefusalGivesZeroAndItsReason) {
  // A refused text and a true zero both return 0, so the log is what tells them apart.
  const output_capture log;
  for (const char* text : {" ", "12a", "+-1", "-", "2147483648", "-2147483649"}) EXPECT_EQ(str_atoi(text), 0) << text;
  // Some of these numbers wrap to harmless values: 100000007 to 7 in 8 bits, hex 10007 to 7 in 16
  // and 18446744073709551617 to 1 in 64. A look at the wrapped result alone would miss them.
  for (const char* text : {"-1", "256", "300", "100000007"}) EXPECT_EQ(str_ato8u(text), 0) << text;
  for (const char* text : {"0x10", "10007"}) EXPECT_EQ(str_ato16x(text), 0) << text;
  EXPECT_EQ(str_atoll("9223372036854775808"), 0);
  EXPECT_EQ(str_ato64u("18446744073709551617"), 0U);
  for (const char* line : {"null str [ ]", "illegal char [12a]", "overflow [2147483648]", "overflow [300]",
                           "overlimit [100000007]", "illegal char [0x10]", "overlimit [10007]"}) {
    EXPECT_TRUE(contains(log.text(), line));
  }
}
