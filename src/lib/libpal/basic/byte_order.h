// Integers in a stated byte order, at any alignment. Whatever goes on the wire or into a file passes through here.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>

template <std::integral T>
constexpr T byte_swap(T value) {
  if constexpr (sizeof(T) == 2) return static_cast<T>(__builtin_bswap16(value));
  if constexpr (sizeof(T) == 4) return static_cast<T>(__builtin_bswap32(value));
  if constexpr (sizeof(T) == 8) return static_cast<T>(__builtin_bswap64(value));
  return value;
}

/// Converts between the host's order and `order`, in either direction.
template <std::integral T>
constexpr T in_byte_order(std::endian order, T value) {
  return order == std::endian::native ? value : byte_swap(value);
}

template <std::integral T>
T load_int(std::endian order, const void* from) {
  T value;
  std::memcpy(&value, from, sizeof value);
  return in_byte_order(order, value);
}

/// The width is always written out, as in `store_int<uint16_t>`: it belongs to the format, not to the argument.
template <std::integral T>
void store_int(std::endian order, void* to, std::type_identity_t<T> value) {
  value = in_byte_order(order, value);
  std::memcpy(to, &value, sizeof value);
}

template <std::integral T>
T load_be(const void* from) {
  return load_int<T>(std::endian::big, from);
}

template <std::integral T>
T load_le(const void* from) {
  return load_int<T>(std::endian::little, from);
}

template <std::integral T>
void store_be(void* to, std::type_identity_t<T> value) {
  store_int<T>(std::endian::big, to, value);
}

template <std::integral T>
void store_le(void* to, std::type_identity_t<T> value) {
  store_int<T>(std::endian::little, to, value);
}
