// Searches for a run of bytes. Each answers the first match, or null; an empty pattern matches nowhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

const uint8_t* mem_search(const void* data, size_t len, const void* pattern, size_t pattern_len);
const uint8_t* mem_search_str(const void* data, size_t len, const char* pattern);

/// Any byte matches where `mask` has a '?'. A mask shorter than the pattern finds nothing.
const uint8_t* mem_search_wild(const void* data, size_t len, const void* pattern, size_t pattern_len,
                               std::string_view mask);
/// The same search with every byte fixed.
const uint8_t* mem_search_nomask(const void* data, size_t len, const void* pattern, size_t pattern_len);

/// `hex` is a pattern like "4142?44", in which each '?' is any one byte. A malformed one finds nothing.
const uint8_t* qexpr_findhex(const void* data, size_t len, const char* hex);
