#include "libpal/hash/block_digest.h"

#include <algorithm>
#include <climits>
#include <string>

#include "libpal/basic/byte_order.h"
#include "libpal/string/bounded.h"
#include "libpal/string/number.h"
#include "libpal/string/view.h"

namespace {

uint64_t total_bits(const block_digest& digest) { return uint64_t{digest.bit_count[1]} << 32 | digest.bit_count[0]; }

size_t pending_size(const block_digest& digest) { return digest.bit_count[0] / CHAR_BIT % DIGEST_BLOCK_SIZE; }

}  // namespace

void block_digest::update(const void* data, size_t len) const {
  size_t held = pending_size(*this);
  const uint64_t bits = total_bits(*this) + uint64_t{len} * CHAR_BIT;
  bit_count[0] = static_cast<uint32_t>(bits);
  bit_count[1] = bits >> 32;

  for (std::span rest{static_cast<const uint8_t*>(data), len}; !rest.empty(); held = 0) {
    const auto piece = rest.first(std::min(rest.size(), DIGEST_BLOCK_SIZE - held));
    std::ranges::copy(piece, &pending[held]);
    if (held + piece.size() == DIGEST_BLOCK_SIZE) compress(state.data(), pending.data());
    rest = rest.subspan(piece.size());
  }
}

void block_digest::finish(uint8_t* digest) const {
  static constexpr uint8_t PADDING[DIGEST_BLOCK_SIZE] = {0x80};
  uint8_t length[sizeof(uint64_t)];
  store_int<uint64_t>(order, length, total_bits(*this));

  // At least one byte of padding, and as many as make the length end a block.
  update(PADDING, DIGEST_BLOCK_SIZE - (pending_size(*this) + sizeof length) % DIGEST_BLOCK_SIZE);
  update(length, sizeof length);
  for (size_t i = 0; i < state.size(); ++i) store_int<uint32_t>(order, digest + i * sizeof(uint32_t), state[i]);
}

void block_digest::save(char* out, size_t size) const {
  std::string text;
  const auto append = [&text](uint32_t number) { text += str_format("%x,", number); };
  std::ranges::for_each(state, append);
  std::ranges::for_each(bit_count, append);
  std::ranges::for_each(pending, append);
  text.pop_back();
  str_safecopy(out, size, text.c_str());
}

int block_digest::load(const char* text) const {
  const std::vector<std::string_view> fields = sv_split(text, ",");
  if (fields.size() != state.size() + bit_count.size() + pending.size()) return -1;

  auto field = fields.begin();
  const auto next_word = [&field] { return str_ato32x(std::string{*field++}.c_str()); };
  std::ranges::generate(state, next_word);
  std::ranges::generate(bit_count, next_word);
  std::ranges::generate(pending, [&field] { return str_ato8x(std::string{*field++}.c_str()); });
  return 0;
}
