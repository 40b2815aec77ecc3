// Open files of an FTP volume. Every path is the server's own; a failure is in the volume's error record.
//
// FTP moves a file as one stream, so an open file has at most one transfer running, which lasts as long as the
// requests continue one another. A read elsewhere starts another; a write can only continue at the file's end.
#pragma once

#include "libpal/memory/alloc.h"
#include "libvfs/drivers/ftp/volume.h"
#include "libvfs/drivers/plain_entry.h"

struct ftp_file {
  /// Registers with the volume for as long as it lives.
  ftp_file(ftp_volume& owner, std::string server_path, pl_oflags open_flags);
  ftp_file(const ftp_file&) = delete;
  ftp_file& operator=(const ftp_file&) = delete;
  ~ftp_file();

  ftp_volume& volume;
  const std::string path;
  const pl_oflags flags;
  int64_t position = 0;

  // The running transfer, if any.
  ftp_session_ptr session;
  std::unique_ptr<ftp_stream> data;
  bool uploading = false;
  std::optional<int64_t> size;  ///< As the server gave it when the download began.

  /// Nobody knows how much of a failed upload was stored, so every later write and close fails with its reason.
  std::unique_ptr<verr_info> upload_failure;
};

/// Creates or empties the file when the flags say so, and otherwise changes nothing.
[[nodiscard]] os_object<ftp_file> ftp_file_open(ftp_volume& volume, const std::string& path, pl_oflags flags);

ssize_t ftp_read(ftp_file& file, std::span<char> buffer, int64_t offset);
ssize_t ftp_write(ftp_file& file, std::string_view bytes, int64_t offset);
/// Ends the running transfer. Answers whether the server has confirmed all that was ever written.
[[nodiscard]] bool ftp_finish(ftp_file& file);

/// Frees the session of one running download, which starts again when it is next read. Answers whether there was one.
bool ftp_give_up_download(ftp_volume& volume);
/// Whether a transfer is running that the server has not ended.
bool ftp_is_transferring(const ftp_volume& volume);

/// The server's facts, with the size that a running upload has reached.
std::optional<plain_entry> ftp_status(ftp_volume& volume, const std::string& path);
/// Only to the length 0, or to the one that the file has.
[[nodiscard]] bool ftp_truncate(ftp_volume& volume, const std::string& path, int64_t length);
