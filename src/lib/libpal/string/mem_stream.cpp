#include "libpal/string/mem_stream.h"

#include <algorithm>

#include "libpal/memory/alloc.h"

namespace {

constexpr size_t WRITER_FIRST_CAPACITY = 4096;

}  // namespace

mem_reader* mem_reader_new(const void* bytes, size_t size) {
  mem_reader_ptr reader{os_new<mem_reader>()};
  if (!reader || !std::in_range<uint32_t>(size)) return nullptr;
  if (size == 0) return reader.release();

  reader->data = static_cast<uint8_t*>(os_memdup(bytes, size));
  reader->len = size;
  return reader->data != nullptr ? reader.release() : nullptr;
}

void mem_reader_free(mem_reader* reader) {
  if (reader != nullptr) os_free(reader->data);
  os_delete(reader);
}

ssize_t mem_reader_read(mem_reader* reader, void* out, size_t size) {
  const size_t count = std::min<size_t>(size, reader->len - reader->pos);
  std::copy_n(reader->data + reader->pos, count, static_cast<uint8_t*>(out));
  reader->pos += count;
  return static_cast<ssize_t>(count);
}

void mem_reader_load(mem_reader* reader, mem_writer* writer) {
  os_free(reader->data);
  *reader = {.data = writer->data, .pos = 0, .len = writer->len};
  mem_buf_zero(writer);
}

mem_writer* mem_writer_new() {
  mem_writer_ptr writer{os_new<mem_writer>()};
  if (!writer || mem_buf_init(writer.get(), WRITER_FIRST_CAPACITY) != 0) return nullptr;
  mem_buf_clear(writer.get());
  return writer.release();
}

void mem_writer_free(mem_writer* writer) {
  if (writer != nullptr) mem_buf_fini(writer);
  os_delete(writer);
}

ssize_t mem_writer_write(mem_writer* writer, const void* bytes, size_t size) {
  return mem_buf_append(writer, bytes, size) == 0 ? static_cast<ssize_t>(size) : -1;
}

int mem_writer_detach(mem_writer* writer, char** out) {
  *out = writer->len > 0 ? reinterpret_cast<char*>(std::exchange(writer->data, nullptr)) : nullptr;
  mem_buf_fini(writer);
  return 0;
}

int mem_writer_clear(mem_writer* writer) {
  mem_buf_clear(writer);
  return 0;
}
