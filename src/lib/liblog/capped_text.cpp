#include "liblog/capped_text.h"

#include <cstdio>

#include "liblog/trace.h"
#include "libpal/memory/alloc.h"

namespace {

bool write_through(VFILE* file, std::string_view head, std::string_view text) {
  for (const std::string_view piece : {head, text}) {
    if (!piece.empty()) zbfile_fwrite(piece.data(), 1, piece.size(), file);
  }
  return zbfile_fflush(file) == 0 && !zbfile_ferror(file);
}

bool reopen_and_write(vfile_ptr& file, const capped_text_opener& open, const char* mode, std::string_view head,
                      std::string_view text) {
  file.reset();
  file.reset(open(mode));
  if (file && !write_through(file.get(), head, text)) file.reset();
  return file != nullptr;
}

/// Answers the size; -1 for what cannot seek, such as a terminal.
int64_t seek_to_end(VFILE* file) { return zbfile_fseek(file, 0, SEEK_END) == 0 ? zbfile_ftello(file) : -1; }

/// The file is emptied only once the bytes to keep are in memory.
bool keep_tail(vfile_ptr& file, const capped_text_opener& open, size_t size) {
  const os_text bytes = os_alloc_array<char>(size + 1);
  if (!bytes || zbfile_fseek(file.get(), -static_cast<int64_t>(size), SEEK_END) != 0 ||
      zbfile_fread(bytes.get(), 1, size, file.get()) != size) {
    zbfile_clearerr(file.get());
    seek_to_end(file.get());
    return false;
  }
  std::string_view tail{bytes.get(), size};
  const size_t line_end = tail.find('\n');
  if (!tail.empty()) tail.remove_prefix(line_end != std::string_view::npos ? line_end + 1 : 1);
  return reopen_and_write(file, open, CAPPED_TEXT_CREATE, {}, tail);
}

}  // namespace

int capped_text_append(vfile_ptr& file, const capped_text_opener& open, std::string_view head, std::string_view text,
                       int64_t max_size) {
  if (!file || !write_through(file.get(), head, text)) {
    if (file) log2_debug_printf("log_file_write: fwrite error\n");
    if (!reopen_and_write(file, open, CAPPED_TEXT_APPEND, head, text)) return -1;
  }
  if (max_size <= 0 || seek_to_end(file.get()) < max_size) return 0;
  return keep_tail(file, open, max_size / 2) ? 0 : -1;
}
