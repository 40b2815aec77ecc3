#include "libvfs/drivers/ftp/file.h"

#include <algorithm>
#include <cinttypes>

#include "libpal/basic/log.h"
#include "libpal/string/view.h"
#include "libvfs/drivers/ftp/facts.h"

namespace {

bool refuse(const ftp_volume& volume, verrno reason) {
  VERR_SET_CODE(volume.err, reason);
  return false;
}

/// Closes the data connection and reads the last reply. Answers whether the server calls the transfer complete.
bool end_transfer(ftp_file& file, verr_info* err, int timeout_ms = FTP_READ_TIMEOUT_MS) {
  const verrno data_failure = file.data->failure;
  file.data.reset();

  // After a broken data connection the reply still tells best why.
  ftp_session& session = *file.session;
  if (ftp_transfer_started(session.code)) {
    ftp_reply(session, timeout_ms);
  } else {
    // It came at the start, and nobody knows whether another follows.
    session.control->failure = VERR_BAD_STATE;
  }
  const bool confirmed = ftp_transfer_done(session.code) || ftp_failed(session, err);
  if (confirmed && data_failure != VERR_OK) VERR_SET_CODE(err, data_failure);
  return confirmed && data_failure == VERR_OK;
}

/// Whether the server has spoken or hung up in the middle of a transfer, as it does when the user pauses for long.
bool was_interrupted(const ftp_file& file) { return file.session->control->has_news(); }

/// Answers whether the server holds all that was written.
bool end_upload(ftp_file& file, verr_info* err) {
  const bool answered_at_once = ftp_transfer_done(file.session->code);
  const bool paused = file.data->failure == VERR_OK && was_interrupted(file);
  const bool sent = file.data->failure == VERR_OK && file.data->drain();
  // The end of its data connection is then the only sign that the server has finished.
  if (sent && answered_at_once) file.data->read_line(os_deadline{FTP_SLOW_REPLY_TIMEOUT_MS});

  const bool confirmed = end_transfer(file, err, sent ? FTP_SLOW_REPLY_TIMEOUT_MS : FTP_READ_TIMEOUT_MS);
  const bool timed_out = paused && !file.session->usable();
  file.uploading = false;
  ftp_return_session(file.volume, std::move(file.session));
  if (!confirmed) return timed_out && ftp_size(file.volume, file.path) == file.position;

  // A server also calls an upload complete when it has itself stopped reading.
  const std::optional<int64_t> stored = ftp_size(file.volume, file.path);
  if (stored ? *stored >= file.position : !answered_at_once) return true;
  VERR_SET(err, VERR_DEVICE_IO, "the server does not hold all %" PRId64 " bytes", file.position);
  return false;
}

bool stop_download(ftp_file& file, verr_info* err) {
  const bool complete = end_transfer(file, err);
  ftp_return_session(file.volume, std::move(file.session));
  return complete;
}

/// The outcome of an upload is kept for its own file, whoever ends it; that of an unwanted download does not matter.
void stop_transfer(ftp_file& file) {
  if (!file.data) return;
  verr_info reason;
  if (!file.uploading) {
    stop_download(file, &reason);
  } else if (!end_upload(file, &reason)) {
    file.upload_failure = std::make_unique<verr_info>(reason);
  }
}

void stop_transfers(ftp_volume& volume, const std::string& path, bool uploads_only) {
  for (ftp_file* file : volume.files) {
    if (file->path == path && (file->uploading || !uploads_only)) stop_transfer(*file);
  }
}

bool start_transfer(ftp_file& file, ftp_session& session, const char* verb, int64_t restart_at) {
  verr_info* const err = file.volume.err;
  std::unique_ptr<ftp_stream> data = ftp_pasv_mode(session, err);
  if (!data) return false;
  if (restart_at != 0 && ftp_cmd(session, "REST %" PRId64, restart_at) != FTP_PENDING) {
    PL_LOG(LOG2_DBG, "REST return error=%d\n", session.code);
    return ftp_failed(session, err);
  }
  const int code = ftp_cmd(session, "%s %s", verb, file.path.c_str());
  if (!ftp_transfer_started(code) && (code != FTP_TRANSFER_DONE || sv_of(verb) == "RETR")) {
    PL_LOG(LOG2_DBG, "%s return error=%d\n", verb, code);
    // Some servers would apply the restart point to the next transfer, which may be an upload.
    if (restart_at != 0) session.control->failure = VERR_BAD_STATE;
    return ftp_failed(session, err);
  }
  file.data = std::move(data);
  return true;
}

/// At or past the end of the file it succeeds without a transfer, which servers would refuse.
bool request_download(ftp_file& file, ftp_session& session) {
  file.size = ftp_size(session, file.path);
  if (file.size) {
    PL_LOG(LOG2_DBG, "flen=%" PRId64 "\n", *file.size);
    if (file.position >= *file.size) return true;
  } else {
    PL_LOG(LOG2_ERR, "ftp_cmd SIZE  ret=%d error\n", session.code);
  }
  return start_transfer(file, session, "RETR", file.position);
}

bool start_download(ftp_file& file) {
  file.session = ftp_take_session(file.volume, [&](ftp_session& session) { return request_download(file, session); });
  if (!file.session) return false;
  if (!file.data) ftp_return_session(file.volume, std::move(file.session));
  return true;
}

/// A server that dies closes the data connection as one that has finished does; its reply and the size tell which.
bool end_download(ftp_file& file) {
  if (!stop_download(file, file.volume.err)) return false;
  if (!file.size || file.position >= *file.size) return true;
  const std::optional<plain_entry> now = ftp_describe(file.volume, file.path);
  return now && (now->size <= file.position || refuse(file.volume, VERR_DEVICE_IO));
}

ssize_t download(ftp_file& file, std::span<char> buffer, int64_t offset) {
  file.position = offset;
  if (!file.data && !start_download(file)) return -1;
  if (!file.data) return 0;

  const std::optional<size_t> got = file.data->read(buffer);
  file.position += got.value_or(0);
  if (got != buffer.size() && !end_download(file)) {
    file.position = offset;
    return -1;
  }
  // A file that stays open must not keep its connection once it has been read through.
  if (file.data && file.position == file.size) {
    char beyond = 0;
    file.data->read({&beyond, 1});
    stop_transfer(file);
  }
  return *got;
}

/// STOR empties the file, and APPE keeps what it holds.
bool start_upload(ftp_file& file, const char* verb, int64_t position) {
  file.session =
      ftp_take_session(file.volume, [&](ftp_session& session) { return start_transfer(file, session, verb, 0); });
  file.uploading = file.session != nullptr;
  if (file.uploading) file.position = position;
  return file.uploading;
}

bool start_upload_at(ftp_file& file, int64_t offset) {
  stop_transfers(file.volume, file.path, /*uploads_only=*/false);
  if (!ftp_finish(file)) return false;
  const std::optional<plain_entry> entry = ftp_describe(file.volume, file.path);
  if (!entry) return false;

  const bool appends = (file.flags & PL_O_APPEND) != 0;
  if (!appends && offset != entry->size) {
    PL_LOG(LOG2_ERR, "not sppourt offset\n");
    return refuse(file.volume, VERR_UNSUPPORTED);
  }
  // Many servers forbid APPE, so it is used only where it must be.
  return start_upload(file, appends || offset != 0 ? "APPE" : "STOR", entry->size);
}

/// A server refuses to describe a file in the same way as it denies one, and STOR would empty that file.
bool is_surely_missing(ftp_volume& volume, const std::string& path) {
  if (ftp_size(volume, path)) return refuse(volume, VERR_NO_ACCESS);
  return ftp_describe(volume, ftp_parent_of(path)).has_value();
}

}  // namespace

ftp_file::ftp_file(ftp_volume& owner, std::string server_path, pl_oflags open_flags)
    : volume(owner), path(std::move(server_path)), flags(open_flags) {
  volume.files.push_back(this);
}

ftp_file::~ftp_file() { std::erase(volume.files, this); }

os_object<ftp_file> ftp_file_open(ftp_volume& volume, const std::string& path, pl_oflags flags) {
  const auto asks = [flags](pl_oflags bits) { return (flags & bits) == bits; };
  const std::optional<plain_entry> entry = ftp_status(volume, path);
  if (!entry && !(volume.err->code == VERR_NO_SUCH_FILE && asks(PL_O_CREAT))) return nullptr;
  if (entry && (entry->is_dir || asks(PL_O_CREAT | PL_O_EXCL))) {
    refuse(volume, asks(PL_O_CREAT | PL_O_EXCL) ? VERR_EXISTS : VERR_IS_DIRECTORY);
    return nullptr;
  }
  verr_info_clear(volume.err);
  if (!entry && !asks(PL_O_TRUNC) && !is_surely_missing(volume, path)) return nullptr;

  os_object<ftp_file> file = os_make<ftp_file>(volume, path, flags);
  if (!file || (entry && !asks(PL_O_TRUNC))) return file;

  stop_transfers(volume, path, /*uploads_only=*/false);
  if (!start_upload(*file, asks(PL_O_APPEND) && !asks(PL_O_TRUNC) ? "APPE" : "STOR", 0)) return nullptr;
  // No byte is sent before it is known under which name the server has made the file.
  if (!sv_is_utf8(path) && !(ftp_finish(*file) && ftp_describe(volume, path))) return nullptr;
  return file;
}

ssize_t ftp_read(ftp_file& file, std::span<char> buffer, int64_t offset) {
  if ((file.flags & PL_O_ACCMODE) == PL_O_WRONLY) {
    PL_LOG(LOG2_ERR, "only can write\n");
    refuse(file.volume, VERR_BAD_HANDLE);
    return -1;
  }
  if (offset == VFS_CURRENT_OFFSET) offset = file.position;
  stop_transfers(file.volume, file.path, /*uploads_only=*/true);
  if (offset != file.position) stop_transfer(file);

  // The server may have given up on a download while its reader paused.
  const bool was_running = file.data != nullptr;
  const ssize_t got = download(file, buffer, offset);
  if (got >= 0 || !was_running) return got;
  verr_info_clear(file.volume.err);
  return download(file, buffer, offset);
}

ssize_t ftp_write(ftp_file& file, std::string_view bytes, int64_t offset) {
  if ((file.flags & PL_O_ACCMODE) == PL_O_RDONLY) {
    PL_LOG(LOG2_ERR, "only can read\n");
    refuse(file.volume, VERR_BAD_HANDLE);
    return -1;
  }
  if (offset == VFS_CURRENT_OFFSET) offset = file.position;
  const bool continues =
      file.uploading && !was_interrupted(file) && (offset == file.position || (file.flags & PL_O_APPEND) != 0);
  if (!continues && !start_upload_at(file, offset)) return -1;

  if (!file.data->write(bytes)) {
    static_cast<void>(ftp_finish(file));
    return -1;
  }
  file.position += static_cast<int64_t>(bytes.size());
  return static_cast<ssize_t>(bytes.size());
}

bool ftp_finish(ftp_file& file) {
  stop_transfer(file);
  if (file.upload_failure) verr_info_copy(file.volume.err, file.upload_failure.get());
  return !file.upload_failure;
}

bool ftp_give_up_download(ftp_volume& volume) {
  const auto found =
      std::ranges::find_if(volume.files, [](const ftp_file* file) { return file->data && !file->uploading; });
  if (found == volume.files.end()) return false;
  stop_transfer(**found);
  return true;
}

bool ftp_is_transferring(const ftp_volume& volume) {
  return std::ranges::any_of(volume.files, [](const ftp_file* file) { return file->data && !was_interrupted(*file); });
}

std::optional<plain_entry> ftp_status(ftp_volume& volume, const std::string& path) {
  for (const ftp_file* file : volume.files) {
    // The server's size lags behind, and the kernel would place an append by it.
    if (file->uploading && file->path == path) return plain_entry{.size = file->position, .modified = time(nullptr)};
  }
  return ftp_describe(volume, path);
}

bool ftp_truncate(ftp_volume& volume, const std::string& path, int64_t length) {
  const std::optional<plain_entry> entry = ftp_status(volume, path);
  if (!entry) return false;
  if (entry->is_dir) return refuse(volume, VERR_IS_DIRECTORY);
  if (length == entry->size) return true;
  if (length != 0) return refuse(volume, VERR_UNSUPPORTED);

  const os_object<ftp_file> emptied = ftp_file_open(volume, path, PL_O_WRONLY | PL_O_TRUNC);
  return emptied && ftp_finish(*emptied);
}
