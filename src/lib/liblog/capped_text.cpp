#include "liblog/capped_text.h"

#include <cstdio>

#include "liblog/trace.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/file_replace.h"

namespace {

bool write_through(VFILE* file, std::string_view head, std::string_view text) {
  for (const std::string_view piece : {head, text}) {
    if (!piece.empty()) zbfile_fwrite(piece.data(), 1, piece.size(), file);
  }
  return zbfile_fflush(file) == 0 && !zbfile_ferror(file);
}

bool reopen_and_write(vfile_ptr& file, const capped_text_target& target, std::string_view head, std::string_view text) {
  file.reset();
  file.reset(target.open(target.path, CAPPED_TEXT_APPEND));
  if (file && !write_through(file.get(), head, text)) file.reset();
  return file != nullptr;
}

/// Answers the size; -1 for what cannot seek, such as a terminal.
int64_t seek_to_end(VFILE* file) { return zbfile_fseek(file, 0, SEEK_END) == 0 ? zbfile_ftello(file) : -1; }

/// Opened as the file is, the new one is written as it would be, a cipher included; it is then the file.
bool replace_with(vfile_ptr& file, const capped_text_target& target, std::string_view kept) {
  vfile_ptr written;
  const auto fill = [&](int /*fd*/, const char* path) {
    written.reset(target.open(path, CAPPED_TEXT_CREATE));
    return written && write_through(written.get(), {}, kept);
  };
  if (os_file_replace(target.path, fill) != 0) {
    log2_debug_printf("log_file_write: trimming %s failed\n", target.path);
    return false;
  }
  file = std::move(written);
  return true;
}

bool keep_tail(vfile_ptr& file, const capped_text_target& target, size_t size) {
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
  if (replace_with(file, target, tail)) return true;
  seek_to_end(file.get());
  return false;
}

}  // namespace

int capped_text_append(vfile_ptr& file, const capped_text_target& target, std::string_view head, std::string_view text,
                       int64_t max_size) {
  if (!file || !write_through(file.get(), head, text)) {
    if (file) log2_debug_printf("log_file_write: fwrite error\n");
    if (!reopen_and_write(file, target, head, text)) return -1;
  }
  if (max_size <= 0 || seek_to_end(file.get()) < max_size) return 0;
  return keep_tail(file, target, max_size / 2) ? 0 : -1;
}
