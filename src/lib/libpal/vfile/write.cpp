// Writing to a stream.
#include <cstdarg>
#include <string_view>

#include "libpal/basic/assert.h"
#include "libpal/memory/alloc.h"
#include "libpal/vfile/stream.h"

namespace {

/// Answers how much the driver took before it failed, or all.
size_t write_plain(VFILE& f, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = TEMP_FAILURE_RETRY(f.drv->write(f.handle, bytes.data() + done, bytes.size() - done));
    if (count == 0) errno = EIO;
    if (count <= 0) break;
    done += count;
  }
  return done;
}

/// The cipher works in place, so it is given copies: the bytes may be the caller's.
size_t write_enciphered(VFILE& f, std::string_view bytes) {
  const int64_t start = f.drv->seek(f.handle, 0, f.has(VFILE_APPEND) ? SEEK_END : SEEK_CUR);
  size_t done = 0;
  while (start >= 0 && done < bytes.size()) {
    char piece[4096];
    const size_t size = bytes.copy(piece, sizeof piece, done);
    vfile_transform(f, ZBFILE_ENCRYPT, piece, size, start + static_cast<int64_t>(done));
    const size_t written = write_plain(f, {piece, size});
    done += written;
    if (written < size) break;
  }
  return done;
}

size_t write_through(VFILE& f, std::string_view bytes) {
  const size_t done = f.crypt != nullptr ? write_enciphered(f, bytes) : write_plain(f, bytes);
  if (done < bytes.size()) f.flags |= VFILE_ERROR;
  return done;
}

bool begin_writing(VFILE& f) {
  if (f.has(VFILE_NO_WRITE) || f.drv->write == nullptr) {
    errno = EBADF;
  } else if (vfile_give_back_unread(f)) {
    return true;
  }
  f.flags |= VFILE_ERROR;
  return false;
}

/// Writes what is pending and then `bytes`, past the buffer. Answers how many of `bytes` the driver took.
size_t __zbfile_writv(VFILE& f, std::string_view bytes) {
  if (!PL_VERIFY(bytes.data() != nullptr && !bytes.empty(), "f && list && size")) return 0;
  return vfile_write_pending(f) ? write_through(f, bytes) : 0;
}

/// Answers how many of the bytes were taken.
size_t put(VFILE& f, std::string_view bytes) {
  if (bytes.empty() || !begin_writing(f)) return 0;
  if (bytes.size() > f.buf_size - f.pending) return __zbfile_writv(f, bytes);

  f.pending += bytes.copy(f.buf + f.pending, bytes.size());
  return bytes.size();
}

bool put_all(VFILE& f, std::string_view bytes) { return put(f, bytes) == bytes.size(); }

[[gnu::format(printf, 2, 0)]] int print(VFILE* f, const char* fmt, va_list args) {
  char* formatted = nullptr;
  const int length = os_vasprintf(&formatted, fmt, args);
  const os_text text{formatted};

  const auto lock = ZBLOCK(f);
  return length >= 0 && put_all(*f, {text.get(), static_cast<size_t>(length)}) ? length : -1;
}

}  // namespace

bool vfile_write_pending(VFILE& f) {
  const size_t size = std::exchange(f.pending, 0);
  return size == 0 || write_through(f, {f.buf, size}) == size;
}

size_t zbfile_fwrite(const void* data, size_t size, size_t count, VFILE* f) {
  const auto lock = ZBLOCK(f);
  if (size == 0 || count > SIZE_MAX / size) return 0;
  return put(*f, {static_cast<const char*>(data), size * count}) / size;
}

int zbfile_fputc(int c, VFILE* f) {
  const auto byte = static_cast<unsigned char>(c);
  return zbfile_fwrite(&byte, 1, 1, f) == 1 ? byte : EOF;
}

int zbfile_fputs_nl(const char* text, VFILE* f) {
  const auto lock = ZBLOCK(f);
  return put_all(*f, text) && put_all(*f, "\n") ? 0 : EOF;
}

int zbfile_fprintf(VFILE* f, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int length = print(f, fmt, args);
  va_end(args);
  return length;
}

int zbfile_putchar(int c) { return zbfile_fputc(c, zb_stdout); }

int zbfile_puts(const char* text) { return zbfile_fputs_nl(text, zb_stdout); }

int zbfile_printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int length = print(zb_stdout, fmt, args);
  va_end(args);
  return length;
}
