/*
 * Escapes and decodes %XX sequences. The functions on std::string do the work, and the ones that
 * take a buffer add the check for room and the 0 or -1. Because the whole result exists before the
 * buffer is written, the text may lie in that buffer. Escaping decides byte by byte through
 * needs_escape, while decoding hands each '%' to take_escape, which moves the rest of the text
 * forward.
 */
#include "libpal/string/percent.h"

#include <cstring>

#include "libpal/basic/assert.h"
#include "libpal/string/hex.h"
#include "libpal/string/view.h"

namespace {

constexpr char UPPER_HEX_DIGITS[] = "0123456789ABCDEF";
constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char LAST_PRINTABLE = 0x7e;

bool needs_escape(char c, str_escape_class kind) {
  // Where char is signed, a byte from 0x80 up would be negative and pass for a control character
  // without this cast.
  const auto byte = static_cast<unsigned char>(c);
  if (byte < FIRST_PRINTABLE) return true;
  const bool high = byte > LAST_PRINTABLE;
  switch (kind) {
    case STR_ESCAPE_URI: return high || sv_contains(" #%?", c);
    case STR_ESCAPE_ARGS: return high || sv_contains(" #%&+;=?", c);
    // A list of what may stay, so bytes above 0x7e need no test of their own.
    case STR_ESCAPE_URI_COMPONENT: return !ascii_is_letter(c) && !ascii_is_digit(c) && !sv_contains("-._~", c);
    case STR_ESCAPE_HTML: return high || sv_contains(" \"#%'", c);
    case STR_ESCAPE_REFRESH: return high || sv_contains(" \"'", c);
    default: return sv_contains(" %", c);
  }
}

/// Takes one escape, which starts with its '%', off `rest`, and answers what it stands for.
std::string take_escape(std::string_view& rest, str_unescape_mode mode) {
  // The first digit decides how much is taken: "%41" gives "A", "%zz" loses only its '%' and gives
  // "zz", and "%4g" vanishes whole. At the end of the text substr takes what is there, so "%" and
  // "%4" give nothing.
  const bool starts_well = rest.size() > 1 && hex_table_value(rest[1]) >= 0;
  const std::string_view escape = rest.substr(0, starts_well ? 3 : 2);
  rest.remove_prefix(escape.size());
  if (!starts_well) return std::string{escape.substr(1)};

  char byte = '\0';
  if (escape.size() < 3 || !str_hex2bin_n(&escape[1], 2, &byte, 1, nullptr)) return "";
  // With a signed char the bytes from 0x80 are below '&', with an unsigned one above '~', so they
  // stay escaped either way. "%2F" becomes "/", and "%20" stays.
  const bool stays_escaped = mode == STR_UNESCAPE_REDIRECT && (byte < '&' || byte > '~');
  return stays_escaped ? std::string{escape} : std::string(1, byte);
}

int unescape(const char* text, char* out, size_t size, str_unescape_mode mode) {
  // Decoding never lengthens a text, so room for the undecoded text is enough and nothing is cut
  // below. A size of 0 fails here and leaves out untouched.
  const bool has_room = PL_VERIFY(std::strlen(text) < size, "len<=bsize");
  if (size > 0) sv_store_cut(out, size, has_room ? str_percent_decoded(text, mode) : "");
  return has_room ? 0 : -1;
}

}  // namespace

std::string str_percent_escaped(std::string_view text, str_escape_class kind) {
  std::string escaped;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (needs_escape(c, kind)) {
      escaped += {'%', UPPER_HEX_DIGITS[byte / 16], UPPER_HEX_DIGITS[byte % 16]};
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string str_percent_decoded(std::string_view text, str_unescape_mode mode) {
  std::string decoded;
  // The test looks at the decoded text, so a '?' that came from "%3F" ends the loop as well.
  // "/a?b" gives "/a?".
  while (!text.empty() && !(mode == STR_UNESCAPE_URI && decoded.ends_with('?'))) {
    if (text.front() == '%') {
      decoded += take_escape(text, mode);
    } else {
      decoded += text.front();
      text.remove_prefix(1);
    }
  }
  return decoded;
}

int str_escape_url_args(const char* text, char* out, size_t size) {
  const std::string escaped = str_percent_escaped(text);
  // Cleared only after the text has been escaped, as both may share the buffer; a failure then
  // leaves it empty.
  if (size > 0) out[0] = '\0';
  return PL_VERIFY(sv_store(out, size, escaped), "rlen<=bsize") ? 0 : -1;
}

int str_unescape_url_args(const char* text, char* out, size_t size) {
  return unescape(text, out, size, STR_UNESCAPE_ALL);
}

int str_unescape_uri(const char* text, char* out, size_t size) { return unescape(text, out, size, STR_UNESCAPE_URI); }

char* str_escape_args_alloc(const char* text) { return sv_dup(str_percent_escaped(text)); }
