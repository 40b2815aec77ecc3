#include "libvfs/drivers/ftp/volume.h"

#include "libpal/string/view.h"
#include "libvfs/driver.h"
#include "libvfs/drivers/ftp/file.h"

namespace {

/// Servers limit the connections of one client.
constexpr size_t MAX_IDLE_SESSIONS = 2;
/// Leaves room in a command line for the verb and the line's end.
constexpr size_t MAX_SERVER_PATH = FTP_LINE_SIZE - sizeof "MLST \r\n";

ftp_session_ptr pop_idle(ftp_volume& volume) {
  while (!volume.idle.empty()) {
    ftp_session_ptr session = std::move(volume.idle.back());
    volume.idle.pop_back();
    // What a server says unasked is its farewell.
    if (!session->control->has_news()) return session;
  }
  return nullptr;
}

/// An upload keeps its session even when the server allows no other, because many servers cannot continue one.
ftp_session_ptr new_session(ftp_volume& volume) {
  ftp_session_ptr session = ftp_login(volume.account, volume.err);
  if (session || !ftp_give_up_download(volume)) return session;
  session = pop_idle(volume);
  if (session) verr_info_clear(volume.err);
  return session;
}

}  // namespace

std::optional<std::string> ftp_server_path(const ftp_volume& volume, const char* path) {
  char joined[PL_MAX_PATH];
  if (!vfs_join_path(joined, volume.root.c_str(), path, volume.err)) return std::nullopt;
  const std::string_view name = sv_trim_right(joined, "/");
  if (ftp_is_one_line(name) && name.size() <= MAX_SERVER_PATH) return std::string{name.empty() ? "/" : name};
  VERR_SET_CODE(volume.err, ftp_is_one_line(name) ? VERR_NAME_TOO_LONG : VERR_BAD_ARGUMENT);
  return std::nullopt;
}

ftp_session_ptr ftp_take_session(ftp_volume& volume, const ftp_dialogue& dialogue) {
  ftp_session_ptr session = pop_idle(volume);
  bool worked = session && dialogue(*session);
  if (!worked && (!session || !session->usable())) {
    verr_info_clear(volume.err);
    session = new_session(volume);
    worked = session && dialogue(*session);
  }
  if (worked) return session;
  ftp_return_session(volume, std::move(session));
  return nullptr;
}

void ftp_return_session(ftp_volume& volume, ftp_session_ptr session) {
  if (!session || !session->usable()) return;
  volume.active_ms = os_mono_ms();
  if (volume.idle.size() < MAX_IDLE_SESSIONS) volume.idle.push_back(std::move(session));
}

bool ftp_converse(ftp_volume& volume, const ftp_dialogue& dialogue) {
  ftp_session_ptr session = ftp_take_session(volume, dialogue);
  if (!session) return false;
  ftp_return_session(volume, std::move(session));
  return true;
}
