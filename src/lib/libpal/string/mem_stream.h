// A reader and a writer on memory, which stand in for standard input and output in a pipeline. Not thread-safe.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "libpal/basic/owner.h"
#include "libpal/memory/mem_buf.h"

struct mem_reader {
  uint8_t* data;
  uint32_t pos;
  uint32_t len;
};

/// A NUL follows the data.
struct mem_writer : mem_buf {};

/// Reads a private copy of the bytes.
[[nodiscard]] mem_reader* mem_reader_new(const void* bytes, size_t size);
void mem_reader_free(mem_reader* reader);
using mem_reader_ptr = pl_owner<mem_reader, mem_reader_free>;

/// Answers the count, which is 0 at the end.
ssize_t mem_reader_read(mem_reader* reader, void* out, size_t size);
/// Starts over on the data of `writer`, which becomes empty and stays usable.
void mem_reader_load(mem_reader* reader, mem_writer* writer);

[[nodiscard]] mem_writer* mem_writer_new();
void mem_writer_free(mem_writer* writer);
using mem_writer_ptr = pl_owner<mem_writer, mem_writer_free>;

/// Answers `size`, or -1 when memory runs out.
ssize_t mem_writer_write(mem_writer* writer, const void* bytes, size_t size);
/// Hands the data to the caller, who frees it with os_free; null when there is none.
int mem_writer_detach(mem_writer* writer, char** out);
/// Keeps the storage.
int mem_writer_clear(mem_writer* writer);
