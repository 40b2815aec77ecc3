/*
 * Makes a volume's connection, judges it around client calls, replaces it after a loss and ends it
 * at unmount. zbsd_mnt_ready runs before a call and zbsd_mnt_settle after it, and both go by
 * zbsd_check_set_error. A loss with nothing open leads to a new connection; a loss with something
 * open, or a failed replacement, sets need_reopen, which nothing here takes back.
 */
#include "libvfs/drivers/zbsd/mount.h"

#include "libpal/basic/log.h"
#include "libpal/os/time.h"
#include "libpal/string/bounded.h"
#include "libpal/string/key_value.h"
#include "libpal/string/path.h"
#include "libpal/string/url.h"
#include "libpal/string/url_query.h"
#include "libpal/string/view.h"
#include "libzbsd/path.h"
#include "libzbsd/recovery.h"

namespace {

/// The verdicts of zbsd_check_set_error.
constexpr int KEEP_CONNECTION = -1;
constexpr int REPLACE_CONNECTION = -2;

/// As in "/C:".
constexpr size_t DRIVE_PREFIX_LEN = 3;

// Callers get here only while need_reopen is still false, so `loss` keeps the first reason.
void give_up(zbsd_mnt& mnt) {
  mnt.need_reopen = true;
  verr_info_copy(&mnt.loss, mnt.errp);
}

/// Goes by the state of the transport: an error code could be the server's own.
int zbsd_check_set_error(zbsd_mnt& mnt) {
  // need_reopen has to be tested first: after a failed reconnect cli is null.
  if (mnt.need_reopen || !zbsd_cli_is_lost(mnt.cli.get())) return KEEP_CONNECTION;
  // Handles were opened through the old connection, so a single open file, fcount=1, already rules
  // out a replacement.
  if (mnt.fcount == 0 && mnt.dcount == 0) return REPLACE_CONNECTION;

  PL_LOG(LOG2_DBG, "fcount=%u dcount=%u error: need reopen!!\n", mnt.fcount, mnt.dcount);
  give_up(mnt);
  return KEEP_CONNECTION;
}

/// Takes leave of the server after a failure, which stays in the error record.
void abandon_connection(zbsd_mnt& mnt) {
  if (!mnt.cli) return;
  // The connection was made with this error record, so ending it could overwrite the reason.
  const verr_info failure = *mnt.errp;
  zbsd_cli_exit(mnt.cli.release());
  *mnt.errp = failure;
}

bool turn_resumption_on(zbsd_cli* cli) {
  if (!zbsd_cli_server_is(cli, ZBSD_SINCE_RESUME)) return true;
  PL_LOG(LOG2_VERB, "set_auto_reconnect\n");
  return zbsd_cli_set_auto_reconnect(cli) == 0;
}

bool accept_server(zbsd_mnt& mnt) {
  zbsd_cli* const cli = mnt.cli.get();
  char info[ZBSD_INFO_SIZE];
  if (zbsd_cli_info(cli, info, sizeof info) != 0) return false;
  if (!zbsd_cli_server_is(cli, ZBSD_SINCE_MOUNT)) {
    PL_LOG(LOG2_VERB, "ver=%s\n", cli->server.version);
    VERR_SET(mnt.errp, VERR_FAILURE, ZBSD_UPGRADE_TEXT);
    return false;
  }

  char readonly[8] = "0";
  str_kv_get_bracket_val(info, "readonly", readonly, sizeof readonly);
  // Only the exact text "1" makes the volume read-only; a buffer left at its initial "0" means
  // writable.
  mnt.readonly = sv_of(readonly) == "1";
  mnt.windows = cli->server.windows;
  return turn_resumption_on(cli);
}

bool wants_shadow_copy(const zbsd_mnt& mnt) {
  if (!mnt.windows) return false;
  char flags[256];
  url_get_query_val(mnt.url.c_str(), "flags", "", flags, sizeof flags);
  return flags[0] != '\0' && (os_sflag2pf(flags) & OS_FILE_SHADOW_COPY) != 0;
}

/// Moves `root` into a new shadow copy of its drive.
bool enter_shadow_copy(zbsd_mnt& mnt, std::string& root) {
  PL_LOG(LOG2_VERB, "root_dir=[%s]\n", root.c_str());
  if (path_is_root(root.c_str())) return true;

  char shadow_root[PL_MAX_PATH];
  if (zbsd_cli_vss_mount(mnt.cli.get(), str_format("%c:\\", root[1]).c_str(), shadow_root) != 0) return false;
  // With root "/C:/data", root[1] gave the drive "C:\" above; now the three characters "/C:" make
  // way for shadow_root, and "/data" stays behind it.
  root.replace(0, DRIVE_PREFIX_LEN, shadow_root);
  PL_LOG(LOG2_VERB, "vss_root_dir=[%s]\n", root.c_str());
  mnt.vss = true;
  return true;
}

}  // namespace

void* vfs_zbsd_mount(const char* url, const net_cancel* cancel, verr_info* errp, vfs_handle* /*vol*/) {
  char path[PL_MAX_PATH];
  if (url_get_path(url, path) != 0) {
    PL_LOG(LOG2_ERR, "url_get_path url=%s failed\n", url_masked(url).c_str());
    VERR_SET_CODE(errp, VERR_BAD_ARGUMENT);
    return nullptr;
  }
  os_object<zbsd_mnt> mnt = os_make<zbsd_mnt>();
  if (!mnt) {
    VERR_SET_CODE(errp, VERR_OUT_OF_MEMORY);
    return nullptr;
  }
  mnt->tag = ZBSD_TAG_VOLUME;
  mnt->url = url;
  mnt->cancel = cancel;
  mnt->errp = errp;
  mnt->cli.reset(zbsd_cli_connect2(url, cancel, errp));

  std::string root = path;
  // The order matters: accept_server fills in `windows`, which wants_shadow_copy reads. The shadow
  // copy comes last, so no later step can fail and leave one behind.
  if (!mnt->cli || !accept_server(*mnt) || (wants_shadow_copy(*mnt) && !enter_shadow_copy(*mnt, root))) {
    abandon_connection(*mnt);
    return nullptr;
  }
  // From now on a stop cuts only a wait, and forbids only a retry, that can no longer help.
  zbsd_cli_narrow_cancel(mnt->cli.get());
  mnt->root_dir = path_normalize(root.data());
  mnt->active_ms = os_mono_ms();
  PL_LOG(LOG2_VERB, "url=[%s] rdir=[%s]\n", url_masked(url).c_str(), mnt->root_dir.c_str());
  return mnt.release();
}

int vfs_zbsd_umount(void* mount) {
  const os_object<zbsd_mnt> mnt{static_cast<zbsd_mnt*>(mount)};
  if (!mnt->cli) return 0;
  // This still needs the connection, so it comes before the exit.
  if (mnt->vss) zbsd_cli_vss_umount(mnt->cli.get());
  return zbsd_cli_exit(mnt->cli.release());
}

bool zbsd_server_path(const zbsd_mnt& mnt, const char* path, char (&out)[PL_MAX_PATH]) {
  // To Windows a backslash separates, so "..\..\x" would leave the volume.
  if (mnt.windows && sv_contains(path, '\\')) {
    VERR_SET_CODE(mnt.errp, VERR_BAD_ARGUMENT);
    return false;
  }
  return vfs_join_path(out, mnt.root_dir.c_str(), path, mnt.errp);
}

int zbsd_check_and_connect(zbsd_mnt& mnt) {
  // The -1 also covers a connection that was never lost, so it does not by itself mean failure;
  // need_reopen tells whether the volume is given up.
  if (zbsd_check_set_error(mnt) != REPLACE_CONNECTION) return -1;
  if (zbsd_cli_gives_up(mnt.cli.get())) {
    PL_LOG(LOG2_DBG, "a stop leaves the lost connection lost\n");
    if (mnt.errp->code == VERR_OK) {
      VERR_SET(mnt.errp, VERR_NET_UNCONNECTED, "the connection is lost, and a stop leaves it so");
    }
    give_up(mnt);
    return -1;
  }

  // Without this the old connection would live on until the new one was made, since the argument
  // below is evaluated before reset runs.
  mnt.cli.reset();
  mnt.cli.reset(zbsd_cli_connect2(mnt.url.c_str(), mnt.cancel, mnt.errp));
  if (mnt.cli && turn_resumption_on(mnt.cli.get())) {
    zbsd_cli_narrow_cancel(mnt.cli.get());
    PL_LOG(LOG2_VERB, "zbsd_cli_reconnect ok\n");
    return 0;
  }
  PL_LOG(LOG2_DBG, "zbsd_cli_connect error:%s\n", verr_info_msg(mnt.errp));
  // Goes before give_up, which copies the reason that this call has preserved.
  abandon_connection(mnt);
  give_up(mnt);
  return -1;
}

bool zbsd_mnt_ready(zbsd_mnt& mnt) {
  zbsd_check_and_connect(mnt);
  // vfs_volume::call clears the record before it enters a slot, so a refused call needs the reason
  // put back.
  if (mnt.need_reopen) verr_info_copy(mnt.errp, &mnt.loss);
  return !mnt.need_reopen;
}

void zbsd_mnt_settle(zbsd_mnt& mnt) {
  // A verdict to replace is dropped here, and the next zbsd_mnt_ready acts on it. With something
  // open the volume is given up now, while errp still holds the error of the call.
  zbsd_check_set_error(mnt);
  mnt.active_ms = os_mono_ms();
}
