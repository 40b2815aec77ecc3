// What SHA-1 and MD5 share: 64-byte blocks, padding that ends in the length, and the text form of a running context.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr size_t DIGEST_BLOCK_SIZE = 64;

/// The fields of a context, with the two things in which the algorithms differ.
struct block_digest {
  std::span<uint32_t> state;
  std::span<uint32_t, 2> bit_count;  ///< Low word first.
  std::span<uint8_t, DIGEST_BLOCK_SIZE> pending;
  void (*compress)(uint32_t* state, const uint8_t* block);
  std::endian order;

  void update(const void* data, size_t len) const;
  /// Pads the message, and writes the state to `digest`.
  void finish(uint8_t* digest) const;

  void save(char* out, size_t size) const;
  int load(const char* text) const;
};
