#include "libpal/memory/mem_pack.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <span>

#include "libpal/basic/assert.h"
#include "libpal/basic/byte_order.h"

namespace {

/// Lays pieces one after another, as far as they fit.
class packer {
 public:
  packer(void* buf, size_t size) : buf_(static_cast<uint8_t*>(buf), size) {}

  packer& add_pieces(std::span<const mem_piece> pieces) {
    for (const mem_piece& piece : pieces) add(piece);
    return *this;
  }

  packer& add_texts(va_list texts) {
    while (const char* const text = va_arg(texts, const char*)) add({.data = text, .len = std::strlen(text) + 1});
    return *this;
  }

  int finish_strict() const { return PL_VERIFY(!cut_, "slen <= blen") ? static_cast<int>(used_) : -1; }

  int finish_cut() const {
    if (cut_ && !buf_.empty()) buf_.back() = '\0';
    return static_cast<int>(used_);
  }

 private:
  void add(const mem_piece& piece) {
    const size_t taken = std::min(piece.len, buf_.size() - used_);
    std::copy_n(static_cast<const uint8_t*>(piece.data), taken, buf_.data() + used_);
    used_ += taken;
    cut_ |= taken < piece.len;
  }

  std::span<uint8_t> buf_;
  size_t used_ = 0;
  bool cut_ = false;
};

template <typename T>
T get(const void* base, size_t offset, bool swap) {
  const T value = load_int<T>(std::endian::native, static_cast<const uint8_t*>(base) + offset);
  return swap ? byte_swap(value) : value;
}

template <typename T>
void put(void* base, size_t offset, T value, bool swap) {
  store_int<T>(std::endian::native, static_cast<uint8_t*>(base) + offset, swap ? byte_swap(value) : value);
}

}  // namespace

int mem_cat_strs(void* buf, size_t size, ...) {
  va_list texts;
  va_start(texts, size);
  const int written = packer{buf, size}.add_texts(texts).finish_strict();
  va_end(texts);
  return written;
}

int mem_cat_strs2(void* buf, size_t size, ...) {
  va_list texts;
  va_start(texts, size);
  const int written = packer{buf, size}.add_texts(texts).finish_cut();
  va_end(texts);
  return written;
}

int mem_cat_vec(void* buf, size_t size, const mem_piece* pieces, size_t count) {
  return packer{buf, size}.add_pieces({pieces, count}).finish_strict();
}

int mem_cat_vec2(void* buf, size_t size, const mem_piece* pieces, size_t count) {
  return packer{buf, size}.add_pieces({pieces, count}).finish_cut();
}

uint16_t mem_get16(const void* base, size_t offset, bool swap) { return get<uint16_t>(base, offset, swap); }

uint32_t mem_get32(const void* base, size_t offset, bool swap) { return get<uint32_t>(base, offset, swap); }

uint64_t mem_get64(const void* base, size_t offset, bool swap) { return get<uint64_t>(base, offset, swap); }

void mem_put16(void* base, size_t offset, uint16_t value, bool swap) { put(base, offset, value, swap); }

void mem_put32(void* base, size_t offset, uint32_t value, bool swap) { put(base, offset, value, swap); }

void mem_put64(void* base, size_t offset, uint64_t value, bool swap) { put(base, offset, value, swap); }
