// A mounted FTP server and its control connections.
//
// A control connection takes no command while its transfer runs, so each transfer has one to itself, and further ones
// are logged in as they are needed.
#pragma once

#include <functional>
#include <optional>

#include "libvfs/drivers/ftp/session.h"

struct ftp_file;

using ftp_session_ptr = std::unique_ptr<ftp_session>;

struct ftp_volume {
  verr_info* err;
  ftp_account account;
  std::string root;
  std::string working_dir;  ///< Empty until one is set.
  std::vector<ftp_session_ptr> idle;
  std::vector<ftp_file*> files;  ///< The open ones; not owned.
  uint64_t active_ms;
};

/// The server's name for a path of the volume. Nothing, with the error recorded, when no command could carry it.
std::optional<std::string> ftp_server_path(const ftp_volume& volume, const char* path);

/// Some commands, which answer whether they worked and else record the error.
using ftp_dialogue = std::function<bool(ftp_session&)>;

/// Runs the dialogue on a free session, and answers that session; null after a failure. When one that had been idle
/// turns out to be dead, the dialogue is run again on a new one.
ftp_session_ptr ftp_take_session(ftp_volume& volume, const ftp_dialogue& dialogue);
/// Keeps the session for later, if it is fit for that.
void ftp_return_session(ftp_volume& volume, ftp_session_ptr session);
/// Both in one. Answers whether the dialogue worked.
bool ftp_converse(ftp_volume& volume, const ftp_dialogue& dialogue);
