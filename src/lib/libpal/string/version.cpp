#include "libpal/string/version.h"

#include "libpal/string/number.h"
#include "libpal/string/view.h"

namespace {

constexpr size_t MAX_PARTS = 4;
constexpr size_t PART_BITS = 16;

}  // namespace

uint64_t str_ver_pack(const char* text) {
  const std::vector<std::string_view> parts = sv_split(text, ".");
  if (parts.size() > MAX_PARTS) return 0;

  uint64_t packed = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const uint64_t part = str_atoi(std::string{parts[i]}.c_str());
    if (i == 0 && part == 0) return 0;
    packed += part << (PART_BITS * (MAX_PARTS - 1 - i));
  }
  return packed;
}

int str_ver_cmp(const char* a, const char* b) {
  const uint64_t left = str_ver_pack(a);
  const uint64_t right = str_ver_pack(b);
  if (left == right) return 0;
  return left > right ? 1 : -1;
}
