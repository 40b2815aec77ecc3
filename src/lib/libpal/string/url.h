// URL texts: parsing, printing, and masking for logs. A buffer without a size has PL_MAX_URL bytes, unless said.
//
// A text without "://" before its query is a path of the scheme "file"; "///session/path" has the scheme "name".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "libpal/basic/limits.h"

/// Every text points into `storage` or at a constant. An absent part is empty, never null.
struct url_info {
  const char* protocol;
  const char* user;
  const char* passwd;
  const char* host;  ///< An IPv6 address has no brackets here.
  uint16_t port;     ///< 0 when absent.
  const char* path;
  const char* query;
  const char* hash;
  char* storage;
};

/// Answers 0, or -1 with every part empty for a port above 65535 or a text that does not fit the storage.
int url_parser(url_info* info, char* storage, const char* text);
/// The same into the storage that `info` already names.
int url_parser_imp(url_info* info, const char* text);

/// A parsed URL with its storage: `if (const parsed_url url{text}; url.valid) connect(url.host, url.port);`
struct parsed_url : url_info {
  explicit parsed_url(const char* text) : url_info{}, valid(url_parser(this, buffer_, text) == 0) {}
  parsed_url(const parsed_url&) = delete;
  parsed_url& operator=(const parsed_url&) = delete;

  const bool valid;

 private:
  char buffer_[PL_MAX_URL];
};

/// Strips outer white space and quotes, and turns backslashes into '/'. Answers `text`.
char* url_clean(char* text);
char* url_clean2(char* text);

/// The text of a record, password included. Answers `out`, which is empty when the text does not fit.
char* url_fmt(const url_info* info, char* out);
/// Prints the parts, password included, on standard output.
void url_info_dump(const url_info* info);

/// The text with "***" for its password and for every secret query value. Takes any text: a malformed URL, a bare
/// query, a command line. In doubt it masks more. Whatever goes into a log or an error text passes through here.
std::string url_masked(std::string_view url_or_query);
/// Overwrites with '*', in place, each byte that url_masked hides, so that the text keeps its length.
void url_mask_in_place(char* text);
/// Whether the value of this query key is a password, a key, a certificate or a URL that may hold one.
bool url_is_secret_key(std::string_view key);

/// Prints placeholders for user, password, host, port and hash. Answers `out`.
char* url_safe_hide_fmt(const char* text, char* out);
/// Prints without the password, and with "_" for the query values "alg" and "key". Answers `out`.
char* url_hide_keys_fmt(const char* text, char* out);

/// Each fills PL_MAX_PATH bytes. Answers 0, or -1 when the text does not parse or the part is empty or too long.
int url_get_protocol(const char* text, char* out);
int url_get_host(const char* text, char* out);
int url_get_path(const char* text, char* out);
/// "scheme://...", into PL_MAX_PATH bytes. Answers `out`.
char* url_get_scheme_prefix(const char* text, char* out);
/// Puts the path into `out` of PL_MAX_PATH bytes, and answers its last component.
const char* url_get_file_name(const char* text, char* out);

enum url_type : int {
  URL_TYPE_UNKNOWN = 0,
  URL_TYPE_FILE = 1,
  URL_TYPE_HTTP = 3,
  URL_TYPE_ZBP = 4,
  URL_TYPE_FTP = 5,
  URL_TYPE_DEV = 8,
  URL_TYPE_NET = 9,
  URL_TYPE_NAME = 16,
};

/// The class of the scheme, in any case and with or without TLS.
url_type url_get_type(const char* text);
/// The port, else the default of "http" or "https", else 0.
uint16_t url_get_port(const url_info* info);
/// These two know the schemes in lower case only.
bool url_is_tcp(const url_info* info);
bool url_is_ssl(const url_info* info);

/// Whether the text starts like "0:".
bool url_is_vol_idx(const char* text);
bool url_is_absolute(const char* text);
bool url_is_plain_path(const char* text);

/// Splits "///host/path"; any other text is all path. Answers 0, or -1 when the text is too long.
int url_split_host_path(const char* text, char* host, char* path, bool keep_sep);

/// Names a block of memory as a URL, and reads such a name back (0, or -1).
char* url_mem_name_fmt(char* out, const void* block, size_t size);
int url_mem_name_parse(const char* text, void** block, size_t* size);
