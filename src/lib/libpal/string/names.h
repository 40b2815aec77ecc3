// What may stand in a user name, a query key or a query value without breaking the URL around it.
#pragma once

#include <cstddef>

inline constexpr char STR_NAME_FORBIDDEN[] = ";/\\\"'?:@# ";
inline constexpr char STR_KEY_FORBIDDEN[] = ";/\\\"'?:@# &=";
inline constexpr char STR_RAW_VAL_FORBIDDEN[] = "&";

/// Null passes each of the three.
bool str_is_name_valid(const char* name);
bool str_is_key_valid(const char* key);
bool str_is_raw_val_valid(const char* value);

/// Also true for an empty text.
bool str_is_digits(const char* text);
/// Whether an address needs brackets before a port.
bool str_is_ipv6(const char* text);

/// What str_name_check refuses.
inline constexpr unsigned STR_NAME_NO_EMPTY = 0x01;
inline constexpr unsigned STR_NAME_NO_FORBIDDEN = 0x02;    ///< STR_NAME_FORBIDDEN
inline constexpr unsigned STR_NAME_NO_QUERY_CHARS = 0x04;  ///< '&' and '='
inline constexpr unsigned STR_NAME_NO_AMPERSAND = 0x08;
inline constexpr unsigned STR_NAME_NO_BRACKETS = 0x10;

inline constexpr size_t STR_NAME_MESSAGE_SIZE = 4096;

/// A refusal writes its reason, for the user, into `message` of STR_NAME_MESSAGE_SIZE bytes.
bool str_name_check(const char* name, unsigned flags, char* message);
