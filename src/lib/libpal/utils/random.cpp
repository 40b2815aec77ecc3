#include "libpal/utils/random.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "libpal/basic/assert.h"
#include "libpal/os/time.h"
#include "libpal/string/bounded.h"

namespace {

constinit std::atomic<uint32_t> pl_rand_state{0x811c9dc5};

void random_text(std::string_view alphabet, char* buf, size_t len) {
  if (len < 2) return;
  *std::generate_n(buf, len - 1, [alphabet] { return alphabet[pl_rand32() % alphabet.size()]; }) = '\0';
}

}  // namespace

void pl_srand32(uint64_t seed) { pl_rand_state.store(static_cast<uint32_t>(seed - 1), std::memory_order_relaxed); }

uint32_t pl_rand32() {
  uint32_t x = pl_rand_state.load(std::memory_order_relaxed);
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  pl_rand_state.store(x, std::memory_order_relaxed);
  return x;
}

uint32_t pl_rand32_libc() {
  const uint32_t high = std::rand();
  const uint32_t low = std::rand();
  return high << 16 | (low & 0xffff);
}

uint32_t pl_rand_range(uint32_t lo, uint32_t hi) { return lo < hi ? lo + pl_rand32_libc() % (hi - lo) : lo; }

ssize_t memory_random_imp(int mode, void* buf, size_t len) {
  if (!PL_VERIFY(buf != nullptr, "buf")) return -1;
  for (size_t done = 0; done < len; done += sizeof(uint32_t)) {
    const uint32_t value = mode == PL_RAND_XORSHIFT ? pl_rand32() : pl_rand32_libc();
    std::memcpy(static_cast<char*>(buf) + done, &value, std::min(sizeof value, len - done));
  }
  return static_cast<ssize_t>(len);
}

ssize_t memory_random(void* buf, size_t len) { return memory_random_imp(PL_RAND_XORSHIFT, buf, len); }

ssize_t memory_random_reseed(void* buf, size_t len) {
  std::srand(static_cast<uint32_t>(os_mono_ms()));
  return memory_random_imp(PL_RAND_LIBC, buf, len);
}

void pl_rand_str(char* buf, size_t len) {
  random_text("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", buf, len);
}

void pl_rand_hex(char* buf, size_t len) { random_text("0123456789abcdef", buf, len); }

void guid_get_buf(void* guid, size_t len) {
  PL_ASSERT(len == sizeof(pl_guid), "len==16");
  memory_random_imp(PL_RAND_LIBC, guid, len);
}

char* guid_fmt_str(const pl_guid* guid, char* buf, size_t len) {
  PL_ASSERT(len >= PL_GUID_MAX_STR, "len>=PL_GUID_MAX_STR");
  str_sprintf_s(buf, len, "{%08X-%04X-%04X-%04X-%04X%04X%04X}", guid->data1, guid->data2, guid->data3, guid->data4[0],
                guid->data4[1], guid->data4[2], guid->data4[3]);
  return buf;
}

char* guid_new_str(char* buf, size_t len) {
  pl_guid guid{};
  guid_get_buf(&guid, sizeof guid);
  return guid_fmt_str(&guid, buf, len);
}
