// %XX escapes, as in URLs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Which bytes are escaped, besides those below 0x20.
enum str_escape_class : int {
  STR_ESCAPE_URI,            ///< Space, #%? and all from 0x7f.
  STR_ESCAPE_ARGS,           ///< Space, #%&+;=? and all from 0x7f.
  STR_ESCAPE_URI_COMPONENT,  ///< All but letters, digits and -._~
  STR_ESCAPE_HTML,           ///< Space, "#%' and all from 0x7f.
  STR_ESCAPE_REFRESH,        ///< Space, both quotes and all from 0x7f.
  STR_ESCAPE_CONTROL,        ///< Space and %.
  STR_ESCAPE_CONTROL2,       ///< The same.
};

enum str_unescape_mode : int {
  STR_UNESCAPE_ALL,
  STR_UNESCAPE_URI,       ///< Stops after the '?' that starts a query.
  STR_UNESCAPE_REDIRECT,  ///< Decodes only the bytes from '&' to '~'.
};

std::string str_percent_escaped(std::string_view text, str_escape_class kind = STR_ESCAPE_ARGS);
/// Of a malformed escape, the '%' and what was read as part of it are dropped.
std::string str_percent_decoded(std::string_view text, str_unescape_mode mode = STR_UNESCAPE_ALL);

/// Each answers 0, or logs and answers -1 with `out` empty. Decoding needs room for the undecoded text.
int str_escape_url_args(const char* text, char* out, size_t size);
int str_unescape_url_args(const char* text, char* out, size_t size);
int str_unescape_uri(const char* text, char* out, size_t size);

/// A new text for os_free.
[[nodiscard]] char* str_escape_args_alloc(const char* text);
