// What a buffered stream is made of. Private to this folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "libpal/vfile/extension.h"
#include "libpal/vfile/vfile.h"

inline constexpr uint32_t VFILE_MAGIC = 0x5646494c;
inline constexpr size_t VFILE_PUSH_BACK_SIZE = 8;

inline constexpr uint32_t VFILE_NO_READ = 0x2;
inline constexpr uint32_t VFILE_NO_WRITE = 0x4;
inline constexpr uint32_t VFILE_APPEND = 0x8;
inline constexpr uint32_t VFILE_BINARY = 0x10;
inline constexpr uint32_t VFILE_CRLF = 0x20;  ///< Reserved for output that ends its lines with CR LF. No mode sets it.
inline constexpr uint32_t VFILE_EOF = 0x100;
inline constexpr uint32_t VFILE_ERROR = 0x200;
inline constexpr uint32_t VFILE_BORROWED_VOLUME = 0x800;

/// The file under a stream: all that a reopen exchanges.
struct vfile_source {
  uint32_t flags;
  const zbfile_drv* drv;
  void* handle;
  bool own;  ///< Closing the stream closes the handle.
  void* vol;
  void* crypt;
};

/// One allocation holds the record, the push-back area and the buffer. The buffer holds either bytes that were read
/// ahead or bytes that wait to be written, never both.
struct VFILE : vfile_source {
  uint32_t magic;
  std::mutex lock;  ///< Taken after the lock of the list of writable streams.
  char* buf;
  size_t buf_size;
  char* rpos;  ///< What is unread reaches from here to `rend`.
  char* rend;
  size_t pending;  ///< How many bytes at the start of the buffer are still to be written.

  bool has(uint32_t flag) const { return (flags & flag) != 0; }
  size_t unread() const { return rend - rpos; }
  void drop_unread() { rpos = rend = buf; }
};

/// Checks that the stream is open, and locks it.
[[nodiscard]] std::unique_lock<std::mutex> ZBLOCK(VFILE* f);
/// For a caller that must let go before its scope ends.
inline void ZBUNLOCK(std::unique_lock<std::mutex>& lock) { lock.unlock(); }

struct vfile_mode {
  os_file_flags open_flags;
  uint32_t stream_flags;
};

/// Nothing, with EINVAL, for a mode or share code that does not exist.
std::optional<vfile_mode> vfile_parse_mode(const char* mode, int share);

extern const zbfile_drv vfile_os_file_drv;
extern const zbfile_drv vfile_memory_drv;
extern const zbfile_drv vfile_temporary_drv;
extern const zbfile_drv vfile_command_drv;
extern const zbfile_drv vfile_descriptor_drv;

// The caller of each of these holds the stream's lock.

/// Answers false, with the error flag set and the bytes dropped, when the driver does not take them all.
bool vfile_write_pending(VFILE& f);
/// Moves the driver back over what is unread. Answers false, with those bytes kept, when it cannot seek.
bool vfile_give_back_unread(VFILE& f);
/// Both of them. A driver that cannot seek is no failure here.
bool vfile_flush(VFILE& f);
int vfile_seek(VFILE& f, int64_t offset, int whence);
int64_t vfile_tell(const VFILE& f);

// The extensions, as the rest of the layer sees them.

/// Points `source` at the archive volume that `path` lies in, and answers the path inside it. Answers `path` itself
/// for an ordinary file, and null when the volume cannot be had.
const char* vfile_enter_volume(const char* path, vfile_source& source);
/// Gives `source` the cipher that the URL asks for, if any. Answers false when the cipher refuses.
bool vfile_open_cipher(const char* url, vfile_source& source);
void vfile_transform(const vfile_source& source, int direction, void* data, size_t size, int64_t offset);
/// Gives up the volume and the cipher. Answers false when the volume's driver fails.
bool vfile_release_extensions(const vfile_source& source);
/// For the layer's shut-down: unmounts every volume, and forgets the volume driver and the cipher.
void vfile_extensions_exit();
