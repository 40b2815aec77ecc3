/*
 * Translates between characters and backslash escapes through paired tables, read one way to
 * escape and the other way to decode. Escaping runs through escaped, which takes a table and a
 * fallback for other control characters; the result is then stored in a buffer or duplicated. C
 * decoding pulls one character at a time from str_unescape_get_chr, where a negative value means
 * the end, so the helpers below it must keep their values non-negative. Echo escapes have a table
 * and an entry point of their own.
 */
#include "libpal/string/escape.h"

#include <climits>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/string/bounded.h"
#include "libpal/string/hex.h"
#include "libpal/string/store.h"
#include "libpal/string/view.h"
#include "libpal/string/zz_list.h"

namespace {

/// Characters that a letter stands for after a backslash; the two texts run in step.
struct letter_escapes {
  std::string_view letters;
  std::string_view characters;
};

constexpr letter_escapes JSON_ESCAPES{"btnfr\\\"", "\b\t\n\f\r\\\""};
// The explicit length keeps the NUL in the view; without it the view would stop there, and '0'
// would have no partner.
constexpr letter_escapes TAB_ESCAPES{"btnfr\\0", {"\b\t\n\f\r\\\0", 7}};
constexpr letter_escapes C_ESCAPES{"abefnrtv\\\"'?", "\a\b\x1b\f\n\r\t\v\\\"'?"};
constexpr letter_escapes ECHO_ESCAPES{"abfnrtv\\", "\a\b\f\n\r\t\v\\"};

constexpr size_t MAX_OCTAL_DIGITS = 3;

std::optional<char> translate(char c, std::string_view from, std::string_view to) {
  const size_t at = from.find(c);
  // The position found in one text indexes the other, so the two must be equally long.
  return at != std::string_view::npos ? std::optional{to[at]} : std::nullopt;
}

// Where char is signed, bytes from 0x80 on are negative; without the cast they would count as
// control characters, and UTF-8 text would be escaped.
bool is_control(char c) { return static_cast<unsigned char>(c) < ' '; }

bool is_octal(char c) { return c >= '0' && c <= '7'; }

/// `escape_control` writes the control characters that have no letter.
std::string escaped(std::string_view text, const letter_escapes& escapes, std::string (*escape_control)(char)) {
  std::string result;
  for (const char c : text) {
    // The table goes first, so a newline becomes \n and only control characters without a letter
    // reach `escape_control`.
    if (const std::optional<char> letter = translate(c, escapes.characters, escapes.letters)) {
      result += {'\\', *letter};
    } else if (is_control(c)) {
      result += escape_control(c);
    } else {
      result += c;
    }
  }
  return result;
}

char* store_escaped(char* out, size_t size, std::string_view text) {
  PL_ASSERT(out != nullptr, "dst!=NULL");
  // With a `size` of 0 the room is taken to be exactly what the text needs, so the caller must
  // really have it.
  return str_stored(out, size != 0 ? size : text.size() + 1, text);
}

/// Takes octal digits while their value stays within `max`.
int take_octal(const char*& cursor, int max) {
  int value = 0;
  for (size_t count = 0; count < MAX_OCTAL_DIGITS && is_octal(*cursor); ++count, ++cursor) {
    const int longer = value * 8 + (*cursor - '0');
    // Leaves before the cursor moves, so the digit stays unread. With a `max` of 255, "777" gives
    // 63 and leaves the last 7, as 63 * 8 + 7 is 511.
    if (longer > max) break;
    value = longer;
  }
  return value;
}

int take_hex(const char*& cursor) {
  unsigned value = 0;
  for (uint8_t digit = 0; hex_digit_get(&digit, *cursor); ++cursor) value = value * 16 + digit;
  // Long runs of digits wrap; the mask clears the sign bit, so that no value looks like the end of
  // the text.
  return static_cast<int>(value & INT_MAX);
}

void log_unknown_escape(unsigned char c) {
  if (c >= ' ' && c <= '~') {
    PL_LOG(LOG2_ERR, "unknown escape sequence: '\\%c'\n", c);
  } else {
    PL_LOG(LOG2_ERR, "unknown escape sequence: '\\x%x'", c);
  }
  pl_dump_stack();
}

/// `cursor` stands after the backslash.
int take_c_escape(const char*& cursor) {
  // The cursor stays on the NUL, so the next call reports the end.
  if (*cursor == '\0') return '\\';
  if (is_octal(*cursor)) return take_octal(cursor, INT_MAX);

  const char letter = *cursor++;
  if (sv_contains("xuU", letter)) return take_hex(cursor);
  if (const std::optional<char> c = translate(letter, C_ESCAPES.letters, C_ESCAPES.characters)) return *c;
  log_unknown_escape(letter);
  // An unknown escape loses its backslash and gives the bare character.
  return static_cast<unsigned char>(letter);
}

void report_length(size_t* length, std::string_view decoded) {
  if (length != nullptr) *length = decoded.size() + 1;
}

}  // namespace

std::string str_escape_json_imp(std::string_view text) {
  return escaped(text, JSON_ESCAPES, [](char c) { return str_format("\\u%04X", c); });
}

std::string str_escape_tab_imp(std::string_view text) {
  // A control character without a letter is kept as it is behind a backslash.
  return escaped(text, TAB_ESCAPES, [](char c) { return std::string{'\\', c}; });
}

std::string str_escape_csv_imp(std::string_view text) {
  // Quotes in the text are escaped with a backslash here, so the outer pair added for a comma
  // stays distinct.
  const std::string field = str_escape_json_imp(text);
  return sv_contains(field, ',') ? '"' + field + '"' : field;
}

char* str_escape_json(const char* text, char* out, size_t size) {
  return store_escaped(out, size, str_escape_json_imp(sv_of(text)));
}

char* str_escape_json_alloc(const char* text) { return sv_dup(str_escape_json_imp(sv_of(text))); }

char* str_escape_tab_buf(const char* text, char* out, size_t size) {
  return store_escaped(out, size, str_escape_tab_imp(sv_of(text)));
}

char* str_escape_tab_alloc(const char* text) { return sv_dup(str_escape_tab_imp(sv_of(text))); }

char* str_escape_tab_zz_buf(const char* list, size_t limit, char* out, size_t size) {
  const int len = str_zz_len(list, limit);
  if (len < 0) {
    PL_LOG(LOG2_ERR, "[%.*s] error: not zz end", limit != 0 ? static_cast<int>(limit) : UINT16_MAX, list);
    pl_dump_stack();
  }
  // NULs between the items become \0 through the table. An unclosed list counts as empty, and only
  // the two closing \0 are written.
  return store_escaped(out, size, str_escape_tab_imp({list, len > 0 ? static_cast<size_t>(len) : 0}) + "\\0\\0");
}

char* str_escape_csv(const char* text, char* out, size_t size) {
  PL_ASSERT(out != nullptr, "dst!=NULL");
  if (sv_of(text).empty()) return store_escaped(out, size, "");
  // Asks for room for both quotes even when no comma calls for them: "a,b" needs a `size` of 6. So
  // a `size` of 0 is refused here unless the text is empty.
  if (!PL_VERIFY(size > str_escape_json_imp(text).size() + 2, "dsize >= (nsize + 2)")) return out;
  return store_escaped(out, size, str_escape_csv_imp(text));
}

char* str_escape_csv_alloc(const char* text) { return sv_dup(str_escape_csv_imp(sv_of(text))); }

int str_unescape_get_chr(const char** cursor) {
  if (**cursor == '\0') return -1;
  const char c = *(*cursor)++;
  // The cast keeps a byte 0xFF apart from the -1 that marks the end.
  return c == '\\' ? take_c_escape(*cursor) : static_cast<unsigned char>(c);
}

std::string str_unescape_cstr(const char* text) {
  std::string decoded;
  const char* cursor = sv_of(text).data();
  // A decoded NUL is 0 and does not stop the loop. Values above 255 keep only their low byte.
  for (int c = 0; (c = str_unescape_get_chr(&cursor)) >= 0;) decoded += static_cast<char>(c);
  return decoded;
}

char* str_unescape_cstr_buf(const char* text, char* out, size_t size, size_t* length) {
  std::string decoded = str_unescape_cstr(text);
  if (decoded.size() >= size) {
    PL_LOG(LOG2_ERR, "blen=%zu error: too small", size);
    pl_dump_stack();
    decoded.clear();
  }
  // After a failure the text is already cleared, so the length reported is 1.
  report_length(length, decoded);
  return size > 0 ? sv_store_cut(out, size, decoded) : out;
}

char* str_unescape_cstr_alloc(const char* text, size_t* length) {
  const std::string decoded = str_unescape_cstr(text);
  report_length(length, decoded);
  return decoded.empty() ? nullptr : sv_dup(decoded);
}

char* str_unescape_cstr_inplace(char* text, size_t* length) {
  // The old length is enough, since an escape takes at least two characters and gives one byte.
  // The text is decoded into a string before it is overwritten.
  return str_unescape_cstr_buf(text, text, sv_of(text).size() + 1, length);
}

char* str_unquote_cstr_alloc(const char* text) {
  const std::string decoded = str_unescape_cstr(text);
  // Emptiness is tested before the quotes come off, so a text of just two quotes does not answer
  // null.
  return decoded.empty() ? nullptr : sv_dup(sv_unwrap(decoded, '"', '"'));
}

char str_unescape_echo_chr(const char** cursor) {
  // The limit of one byte makes a third digit that would exceed it an ordinary character for the
  // caller to read next.
  if (is_octal(**cursor)) return static_cast<char>(take_octal(*cursor, UCHAR_MAX));
  const std::optional<char> c = translate(**cursor, ECHO_ESCAPES.letters, ECHO_ESCAPES.characters);
  if (c) ++*cursor;
  return c.value_or('\\');
}

char* str_toggle_replace_chr(char* text, char toggle, char from, char to) {
  bool inside = false;
  for (char* c = text; *c != '\0'; ++c) {
    // Tested first, so a `from` equal to `toggle` is never replaced. After a `toggle` without a
    // partner, replacing goes on to the end.
    if (*c == toggle) {
      inside = !inside;
    } else if (inside && *c == from) {
      *c = to;
    }
  }
  return text;
}
