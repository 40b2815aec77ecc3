#include "libpal/memory/mem_facts.h"

#include <unistd.h>

#include <algorithm>
#include <bit>

#include "libpal/basic/log.h"

constinit mem_facts g_mem_facts{};

int mem_init() {
  constexpr long USUAL_PAGE_SIZE = 4096;
  long reported = sysconf(_SC_PAGESIZE);
  if (reported <= 0) {
    PL_LOG(LOG2_WARN, "mem_pagesize get failed fix=4096");
    reported = USUAL_PAGE_SIZE;
  }
  const auto page_size = static_cast<uint32_t>(reported);
  PL_LOG(LOG2_VERB, "pagesize=%u\n", page_size);

  const uint64_t pages = std::max(sysconf(_SC_PHYS_PAGES), 0L);
  g_mem_facts = {.page_size = page_size,
                 .page_shift = static_cast<uint32_t>(std::countr_zero(page_size)),
                 .physical_size = pages * page_size};
  return 0;
}
