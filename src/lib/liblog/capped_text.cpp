#include "liblog/capped_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "liblog/trace.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/file_replace.h"
#include "libpal/os/guarded_name.h"
#include "libpal/os/path_ops.h"
#include "libpal/string/view.h"

namespace {

constexpr mode_t FILE_MODE = 0666;
constexpr std::string_view TRIMMED_IN_PLACE = "the log is trimmed in place: there is no room for a copy beside it\n";

bool write_through(VFILE* file, std::string_view head, std::string_view text) {
  for (const std::string_view piece : {head, text}) {
    if (!piece.empty()) zbfile_fwrite(piece.data(), 1, piece.size(), file);
  }
  return zbfile_fflush(file) == 0 && !zbfile_ferror(file);
}

VFILE* stream_on(const capped_text_target& target, unique_fd fd, const char* mode) {
  VFILE* const stream = target.stream ? target.stream(fd.get(), mode) : zbfile_fdopen(fd.get(), mode);
  if (stream != nullptr) static_cast<void>(fd.release());
  return stream;
}

/// After a failure with errno, when a link was not followed.
void tell_refusal(const capped_text_target& target) {
  if (errno != EACCES || os_link_refused().link.empty() || std::exchange(target.notes->refusal_told, true)) return;
  std::fprintf(stderr, "log file %s: %s\n", target.path, os_link_refusal_text(os_link_refused()).c_str());
}

bool reopen_and_write(vfile_ptr& file, const capped_text_target& target, std::string_view head, std::string_view text) {
  file.reset();
  file.reset(capped_text_open(target, CAPPED_TEXT_APPEND));
  if (file && !write_through(file.get(), head, text)) file.reset();
  return file != nullptr;
}

/// Answers the size; -1 for what cannot seek, such as a terminal.
int64_t seek_to_end(VFILE* file) { return zbfile_fseek(file, 0, SEEK_END) == 0 ? zbfile_ftello(file) : -1; }

/// Opened as the file is, the new one is written as it would be, a cipher included; it is then the file, to which
/// every write appends, as to one opened by name, whatever else writes to it.
bool replace_with(vfile_ptr& file, const capped_text_target& target, std::string_view kept) {
  vfile_ptr written;
  const auto fill = [&](int fd) {
    unique_fd appending{dup(fd)};
    const int flags = appending ? fcntl(appending.get(), F_GETFL) : -1;
    if (flags < 0 || fcntl(appending.get(), F_SETFL, flags | O_APPEND) != 0) return false;
    written.reset(stream_on(target, std::move(appending), CAPPED_TEXT_CREATE));
    return written && write_through(written.get(), {}, kept);
  };
  if (os_file_replace(target.path, fill) != 0) {
    tell_refusal(target);
    log2_debug_printf("log_file_write: trimming %s failed\n", target.path);
    return false;
  }
  file = std::move(written);
  return true;
}

/// Where nothing more fits beside the file, it keeps its newest lines in its own place. A crash in between costs them,
/// which is still better than a log that holds only the oldest.
bool trim_in_place(VFILE* file, std::string_view kept) {
  const int fd = zbfile_fileno(file);
  return fd >= 0 && zbfile_fflush(file) == 0 && ftruncate(fd, 0) == 0 && zbfile_fseek(file, 0, SEEK_SET) == 0 &&
         write_through(file, {}, kept);
}

bool keep_tail(vfile_ptr& file, const capped_text_target& target, std::string_view head, size_t size) {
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

  const bool trimmed = trim_in_place(file.get(), tail);
  if (trimmed && !std::exchange(target.notes->trimmed_in_place, true)) {
    write_through(file.get(), head, TRIMMED_IN_PLACE);
  }
  seek_to_end(file.get());
  return trimmed;
}

}  // namespace

VFILE* capped_text_open(const capped_text_target& target, const char* mode) {
  const int flags = O_RDWR | O_CREAT | (sv_of(mode).starts_with('a') ? O_APPEND : O_TRUNC);
  unique_fd fd{os_guarded_open(target.path, flags, FILE_MODE)};
  if (!fd && errno == ENOENT && target.make_dirs && os_mkdir_parent(target.path) == 0) {
    fd.reset(os_guarded_open(target.path, flags, FILE_MODE));
  }
  if (!fd) {
    tell_refusal(target);
    return nullptr;
  }
  target.notes->refusal_told = false;
  return stream_on(target, std::move(fd), mode);
}

int capped_text_append(vfile_ptr& file, const capped_text_target& target, std::string_view head, std::string_view text,
                       int64_t max_size) {
  if (!file || !write_through(file.get(), head, text)) {
    if (file) log2_debug_printf("log_file_write: fwrite error\n");
    if (!reopen_and_write(file, target, head, text)) return -1;
  }
  if (max_size <= 0 || seek_to_end(file.get()) < max_size) return 0;
  return keep_tail(file, target, head, max_size / 2) ? 0 : -1;
}
