// What the system says about its memory.
#pragma once

#include <cstdint>

struct mem_facts {
  uint32_t page_size;
  uint32_t page_shift;  ///< The base-2 logarithm of the page size.
  uint64_t physical_size;
};

/// Zero until mem_init has run.
extern mem_facts g_mem_facts;

/// Called once, before any thread is started. Answers 0.
int mem_init();
