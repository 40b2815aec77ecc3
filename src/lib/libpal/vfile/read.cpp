// Reading from a stream.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "libpal/memory/alloc.h"
#include "libpal/string/search.h"
#include "libpal/vfile/stream.h"

namespace {

bool begin_reading(VFILE& f) {
  if (!f.has(VFILE_NO_READ)) return vfile_write_pending(f);
  errno = EBADF;
  f.flags |= VFILE_ERROR;
  return false;
}

/// One read of the driver. When it answers 0, a flag of the stream tells why.
size_t read_through(VFILE& f, char* data, size_t size) {
  if (f.has(VFILE_EOF)) return 0;
  const int64_t offset = f.crypt != nullptr ? f.drv->seek(f.handle, 0, SEEK_CUR) : 0;
  const ssize_t count = offset >= 0 ? f.drv->read(f.handle, data, size) : -1;
  if (count <= 0) {
    f.flags |= count == 0 ? VFILE_EOF : VFILE_ERROR;
    return 0;
  }
  if (f.crypt != nullptr) vfile_transform(f, ZBFILE_DECRYPT, data, count, offset);
  return count;
}

size_t take_unread(VFILE& f, char* data, size_t size) {
  const size_t count = std::min(size, f.unread());
  std::memcpy(data, f.rpos, count);
  f.rpos += count;
  return count;
}

/// Reads every byte as it is in the file. What is no smaller than the buffer goes straight to the caller.
size_t read_binary(VFILE& f, char* data, size_t size) {
  size_t done = take_unread(f, data, size);
  while (done < size) {
    size_t count = 0;
    if (size - done >= f.buf_size) {
      count = read_through(f, data + done, size - done);
    } else {
      f.rpos = f.buf;
      f.rend = f.buf + read_through(f, f.buf, f.buf_size);
      count = take_unread(f, data + done, size - done);
    }
    if (count == 0) break;
    done += count;
  }
  return done;
}

/// The caller knows that there is room.
void push_back(VFILE& f, std::string_view bytes) {
  f.rpos -= bytes.size();
  bytes.copy(f.rpos, bytes.size());
  f.flags &= ~VFILE_EOF;
}

int next_byte(VFILE& f) {
  char byte = 0;
  do {
    if (read_binary(f, &byte, 1) == 0) return EOF;
  } while (byte == '\r' && !f.has(VFILE_BINARY));
  return static_cast<unsigned char>(byte);
}

size_t read_text(VFILE& f, char* data, size_t size) {
  size_t done = 0;
  for (int byte = 0; done < size && (byte = next_byte(f)) != EOF;) data[done++] = static_cast<char>(byte);
  return done;
}

/// Stores at most `room` bytes, and stops after a line end. Answers their count, or -1 when reading fails.
ssize_t read_line(VFILE& f, char* line, size_t room) {
  size_t length = 0;
  for (int byte = 0; length < room && byte != '\n';) {
    byte = next_byte(f);
    if (byte == EOF) return f.has(VFILE_EOF) ? static_cast<ssize_t>(length) : -1;
    line[length++] = static_cast<char>(byte);
  }
  return static_cast<ssize_t>(length);
}

bool grow_line(char*& line, size_t& capacity) {
  const size_t larger = capacity + capacity / 4 + 64;
  auto* const moved = static_cast<char*>(os_realloc(line, larger));
  if (moved == nullptr) return false;
  line = moved;
  capacity = larger;
  return true;
}

}  // namespace

size_t zbfile_fread(void* data, size_t size, size_t count, VFILE* f) {
  const auto lock = ZBLOCK(f);
  if (size == 0 || count == 0 || count > SIZE_MAX / size || !begin_reading(*f)) return 0;
  return (f->has(VFILE_BINARY) ? read_binary : read_text)(*f, static_cast<char*>(data), size * count) / size;
}

int zbfile_fgetc(VFILE* f) {
  const auto lock = ZBLOCK(f);
  return begin_reading(*f) ? next_byte(*f) : EOF;
}

char* zbfile_fgets(char* buf, int size, VFILE* f) {
  const auto lock = ZBLOCK(f);
  if (size < 1 || !begin_reading(*f)) return nullptr;

  const ssize_t length = read_line(*f, buf, size - 1);
  if (length < 0 || (length == 0 && size > 1)) return nullptr;
  buf[length] = '\0';
  return buf;
}

int zbfile_ungetc(int c, VFILE* f) {
  const auto lock = ZBLOCK(f);
  if (c == EOF || !begin_reading(*f) || f->rpos == f->buf - VFILE_PUSH_BACK_SIZE) return EOF;
  const auto byte = static_cast<char>(c);
  push_back(*f, {&byte, 1});
  return static_cast<unsigned char>(c);
}

ssize_t zbfile_getline(char** line, size_t* capacity, VFILE* f) {
  const auto lock = ZBLOCK(f);
  if (!begin_reading(*f)) return -1;
  if (*line == nullptr) *capacity = 0;

  size_t length = 0;
  do {
    if (length + 1 >= *capacity && !grow_line(*line, *capacity)) {
      f->flags |= VFILE_ERROR;
      return -1;
    }
    const ssize_t count = read_line(*f, *line + length, *capacity - length - 1);
    if (count < 0) return -1;
    length += count;
  } while (length + 1 == *capacity && (*line)[length - 1] != '\n');

  (*line)[length] = '\0';
  return length > 0 ? static_cast<ssize_t>(length) : -1;
}

int zbfile_getchar() { return zbfile_fgetc(zb_stdin); }

char* zbfile_gets(char* buf, int size) { return zbfile_fgets(buf, size, zb_stdin); }

int zbfile_skip_bom(VFILE* f) {
  const auto lock = ZBLOCK(f);
  if (!begin_reading(*f) || (vfile_tell(*f) > 0 && vfile_seek(*f, 0, SEEK_SET) != 0)) return -1;

  char head[sizeof UTF8_BOM - 1];
  const size_t count = read_binary(*f, head, sizeof head);
  const bool failed = count < sizeof head && !f->has(VFILE_EOF);
  // A pipe cannot seek back over what turns out to be text.
  if (const std::string_view start{head, count}; start != UTF8_BOM) push_back(*f, start);
  return failed ? -1 : 0;
}
