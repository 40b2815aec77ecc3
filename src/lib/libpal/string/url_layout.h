// Where the parts of a URL text begin. The parser, the query helpers and the masking agree through these alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view URL_SCHEME_MARK = "://";
inline constexpr std::string_view URL_SESSION_MARK = "///";

/// What url_clean makes of a text.
std::string url_cleaned(std::string_view text);

/// Takes "scheme://", or the "///" of the scheme "name", off `rest` and answers the scheme. A plain path has none.
std::optional<std::string_view> url_take_scheme(std::string_view& rest);

/// The offset of the '@' that ends the user part of what follows a scheme, or npos.
size_t url_user_end(std::string_view rest);

/// The offset of the '?' that starts the query, which is never one in the password; or the length of the text.
size_t url_query_mark(std::string_view text);
