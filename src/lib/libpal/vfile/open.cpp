// The life of a stream, the standard streams, and the list of those that can be written.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/fd_table.h"
#include "libpal/string/url.h"
#include "libpal/tframe/pl_init.h"
#include "libpal/vfile/stream.h"

constinit VFILE* zb_stdin = nullptr;
constinit VFILE* zb_stdout = nullptr;
constinit VFILE* zb_stderr = nullptr;

namespace {

constexpr size_t DEFAULT_BUFFER_SIZE = 0x40000;

constinit std::atomic<size_t> g_buffer_size = DEFAULT_BUFFER_SIZE;
constinit std::atomic<bool> g_started = false;

struct standard_stream {
  VFILE** stream;
  os_file** file;
  uint32_t flags;
};

constexpr std::array STANDARD_STREAMS{
    standard_stream{&zb_stdin, &g_os_stdin, VFILE_NO_WRITE},
    standard_stream{&zb_stdout, &g_os_stdout, VFILE_NO_READ},
    standard_stream{&zb_stderr, &g_os_stderr, VFILE_NO_READ},
};

/// Streams that can only be read stay out, so that flushing never waits for a thread that waits for input.
class writable_streams {
 public:
  void set_listed(VFILE* f, bool listed) {
    const std::lock_guard lock{mutex_};
    std::erase(streams_, f);
    if (listed) streams_.push_back(f);
  }

  bool flush_all() {
    const std::lock_guard lock{mutex_};
    return std::ranges::count_if(streams_, [](VFILE* f) { return zbfile_fflush(f) != 0; }) == 0;
  }

 private:
  std::mutex mutex_;  ///< Never taken while a stream is locked.
  std::vector<VFILE*> streams_;
};

writable_streams& g_write_fp_array() {
  static auto* const list = new writable_streams;  // Never destroyed: a thread may still log at exit.
  return *list;
}

void update_listing(VFILE* f, uint32_t flags) { g_write_fp_array().set_listed(f, (flags & VFILE_NO_WRITE) == 0); }

bool close_source(const vfile_source& source) {
  const bool closed = !source.own || source.drv->close == nullptr || source.drv->close(source.handle) == 0;
  return vfile_release_extensions(source) && closed;
}

/// Takes the source only when it succeeds.
VFILE* new_stream(const vfile_source& source) {
  constexpr size_t HEAD_SIZE = sizeof(VFILE) + VFILE_PUSH_BACK_SIZE;
  const size_t buffer_size = std::min(g_buffer_size.load(), SIZE_MAX - HEAD_SIZE);
  auto* const block = static_cast<char*>(os_malloc(HEAD_SIZE + buffer_size));
  if (block == nullptr) return nullptr;

  auto* const f = new (block) VFILE{source};
  f->magic = VFILE_MAGIC;
  f->buf = block + HEAD_SIZE;
  f->buf_size = buffer_size;
  f->drop_unread();
  update_listing(f, source.flags);
  return f;
}

void discard(const vfile_source& source) {
  const errno_guard keep;
  close_source(source);
}

VFILE* adopt(const std::optional<vfile_source>& source) {
  VFILE* const f = source ? new_stream(*source) : nullptr;
  if (source && f == nullptr) discard(*source);
  return f;
}

/// Opens `name` through the driver of `source`, and gives up all that `source` holds when that fails.
std::optional<vfile_source> open_handle(vfile_source source, const char* name, os_file_flags flags) {
  source.handle = source.drv->open(source.vol != nullptr ? source.vol : source.drv->user, name, flags);
  source.own = source.handle != nullptr;
  if (source.own) return source;
  discard(source);
  return std::nullopt;
}

std::optional<vfile_source> open_url(const char* url, const char* mode_text, int share) {
  zbfile_check_api();
  const std::optional<vfile_mode> mode = vfile_parse_mode(mode_text, share);
  if (!mode) return std::nullopt;
  char path[PL_MAX_PATH];
  if (url == nullptr || url_get_path(url, path) != 0) {
    errno = EINVAL;
    return std::nullopt;
  }

  // The file comes last, so that a refused key never leaves it emptied.
  vfile_source source{.flags = mode->stream_flags, .drv = &vfile_os_file_drv};
  const char* const name = vfile_enter_volume(path, source);
  if (name != nullptr && vfile_open_cipher(url, source)) return open_handle(source, name, mode->open_flags);
  discard(source);
  return std::nullopt;
}

VFILE* open_on(const zbfile_drv& drv, const char* name, const char* mode_text) {
  const std::optional<vfile_mode> mode = vfile_parse_mode(mode_text, ZBFILE_DENY_WRITE);
  if (!mode || !PL_VERIFY(name != nullptr, "path")) return nullptr;
  const uint32_t flags = mode->stream_flags | (drv.write == nullptr ? VFILE_NO_WRITE : 0);
  return adopt(open_handle({.flags = flags, .drv = &drv}, name, mode->open_flags));
}

/// Puts the stream on `next`. Answers false when the old file could not be flushed or closed.
bool exchange_source(VFILE* f, const vfile_source& next) {
  auto lock = ZBLOCK(f);
  const bool flushed = vfile_flush(*f);
  f->drop_unread();
  const vfile_source old = std::exchange<vfile_source>(*f, next);
  ZBUNLOCK(lock);

  update_listing(f, next.flags);
  return close_source(old) && flushed;
}

vfile_source standard_source(const standard_stream& standard, os_file* file) {
  return {.flags = standard.flags, .drv = &vfile_os_file_drv, .handle = file};
}

void open_standard_streams() {
  for (const standard_stream& standard : STANDARD_STREAMS) {
    if (*standard.stream == nullptr) *standard.stream = new_stream(standard_source(standard, *standard.file));
  }
}

}  // namespace

std::unique_lock<std::mutex> ZBLOCK(VFILE* f) {
  PL_ASSERT(f != nullptr, "f!=NULL");
  PL_ASSERT(f->magic == VFILE_MAGIC, "f->magic==VFILE_MAGIC");
  return std::unique_lock{f->lock};
}

int zbfile_init() {
  g_started = true;
  open_standard_streams();
  return 0;
}

int zbfile_exit() {
  zbfile_fflush(nullptr);
  for (const standard_stream& standard : STANDARD_STREAMS) {
    if (*standard.stream != nullptr) zbfile_fclose(*standard.stream);
  }
  // A layer that is started again finds what a new process finds.
  vfile_extensions_exit();
  g_buffer_size = DEFAULT_BUFFER_SIZE;
  g_started = false;
  return 0;
}

void zbfile_check_api() {
  if (g_started) return;
  PL_LOG(LOG2_WARN, "pl_init must call..");
  pl_init();
}

void zbfile_init_std_env() {
  open_standard_streams();
  PL_ASSERT(zb_stdin != nullptr, "zb_stdin!=NULL");
  PL_ASSERT(zb_stdout != nullptr, "zb_stdout!=NULL");
  PL_ASSERT(zb_stderr != nullptr, "zb_stderr!=NULL");
  zbfile_fseek(zb_stdin, 0, SEEK_SET);
}

int zbfile_set_std_handle(int index, os_file* file) {
  if (index < 0 || index >= std::ssize(STANDARD_STREAMS)) return -1;
  const standard_stream& standard = STANDARD_STREAMS[index];
  return *standard.stream == nullptr || exchange_source(*standard.stream, standard_source(standard, file)) ? 0 : -1;
}

void zbfile_set_rw_bsize(size_t size) {
  if (size < DEFAULT_BUFFER_SIZE) PL_LOG(LOG2_WARN, "bs=%zu error: may too small", size);
  g_buffer_size = size;
}

VFILE* zbfile_fopen(const char* url, const char* mode) { return zbfile_fsopen(url, mode, ZBFILE_DENY_READ); }

VFILE* zbfile_fsopen(const char* url, const char* mode, int share) { return adopt(open_url(url, mode, share)); }

VFILE* zbfile_open_str(const char* text) { return open_on(vfile_memory_drv, text, "r"); }

VFILE* zbfile_popen(const char* command, const char* mode) { return open_on(vfile_command_drv, command, mode); }

VFILE* zbfile_tmpfile() { return open_on(vfile_temporary_drv, "", "w+b"); }

VFILE* zbfile_fdopen(int fd, const char* mode) {
  const std::optional<vfile_mode> parsed = vfile_parse_mode(mode, ZBFILE_DENY_WRITE);
  if (!parsed) return nullptr;
  if (fd < 0) {
    errno = EBADF;
    return nullptr;
  }
  void* const handle = reinterpret_cast<void*>(intptr_t{fd});
  return new_stream({.flags = parsed->stream_flags, .drv = &vfile_descriptor_drv, .handle = handle, .own = true});
}

VFILE* zbfile_freopen(const char* url, const char* mode, VFILE* f) {
  PL_ASSERT(f != nullptr, "f!=NULL");
  vfile_ptr stream{f};
  // Flushed before the open, which may empty the very same file.
  if (zbfile_fflush(f) != 0) return nullptr;
  const std::optional<vfile_source> next = open_url(url, mode, ZBFILE_DENY_READ);
  return next && exchange_source(f, *next) ? stream.release() : nullptr;
}

int zbfile_fclose(VFILE* f) {
  const bool closed = exchange_source(f, {.flags = VFILE_NO_READ | VFILE_NO_WRITE, .drv = &vfile_memory_drv});
  for (const standard_stream& standard : STANDARD_STREAMS) {
    if (*standard.stream == f) *standard.stream = nullptr;
  }
  const errno_guard keep;
  explicit_bzero(&f->magic, sizeof f->magic);
  os_delete(f);
  return closed ? 0 : -1;
}

int zbfile_fflush(VFILE* f) {
  if (f == nullptr) return g_write_fp_array().flush_all() ? 0 : -1;
  const auto lock = ZBLOCK(f);
  return vfile_flush(*f) ? 0 : -1;
}
