/*
 * Adapts the client library to the driver table, turning the core's untyped contexts into client
 * handles. Opening wraps a handle in a context and counts it; closing frees the context and
 * uncounts it. Those counts decide whether a lost connection may be replaced, so they have to
 * match the handles that are really open. Calls on an open handle run once inside zbsd_mnt_call,
 * while those that go through call_with_reconnect may run a second time.
 */
#include "libvfs/drivers/zbsd/zbsd_driver.h"

#include "libpal/basic/log.h"
#include "libpal/string/view.h"
#include "libvfs/drivers/zbsd/mount.h"
#include "libzbsd/dir.h"
#include "libzbsd/file.h"
#include "libzbsd/path.h"

namespace {

// Offsets pass through `forward` unconverted, so both sides must mean the same by this value.
static_assert(VFS_CURRENT_OFFSET == ZBSD_AT_POSITION);

zbsd_mnt& mount_of(void* mount) { return *static_cast<zbsd_mnt*>(mount); }

/// As zbsd_mnt_call, for a call that may be made once more when it has lost the connection with nothing open.
template <typename Call>
auto call_with_reconnect(zbsd_mnt& mnt, const Call& call) {
  // The second attempt happens inside the frame, so zbsd_mnt_settle judges the connection that is
  // current at the end.
  return zbsd_mnt_call(mnt, [&] {
    const auto answer = call();
    // If statfs answers -1 because the connection was lost at fcount=0 and dcount=0, the reconnect
    // answers 0 and statfs runs again. With one file open, or with the connection intact, the
    // reconnect answers -1 and the first answer stands.
    return answer == zbsd_failure<decltype(call())>() && zbsd_check_and_connect(mnt) == 0 ? call() : answer;
  });
}

/// Makes the context around the handle that `open(server path)` answers, and counts it.
template <typename Context, typename Open>
Context* open_context(zbsd_mnt& mnt, const char* path, uint32_t& count, const Open& open) {
  char server_path[PL_MAX_PATH];
  if (!zbsd_server_path(mnt, path, server_path)) return nullptr;
  // Made before the server is asked, so that running out of memory cannot leave a handle open
  // there.
  os_object<Context> context = os_make<Context>();
  if (!context) {
    VERR_SET_CODE(mnt.errp, VERR_OUT_OF_MEMORY);
    return nullptr;
  }

  context->mnt = &mnt;
  context->handle = open(server_path);
  if (context->handle == nullptr) return nullptr;
  // Counted only after success: during the attempt a volume with nothing else open still counts as
  // empty, which is what permits the reconnect.
  ++count;
  return context.release();
}

template <typename Open>
void* open_file(zbsd_mnt& mnt, const char* path, const Open& open) {
  auto* const file = open_context<zbsd_mnt_file>(mnt, path, mnt.fcount, open);
  // The ioctl slot receives volume and file contexts alike and can tell them apart only by this
  // tag.
  if (file != nullptr) file->tag = ZBSD_TAG_FILE;
  return file;
}

/// Closing works also on a volume that needs a remount, so that nothing is left behind.
template <typename Context, auto Close, uint32_t zbsd_mnt::*Count>
int close_context(void* opened) {
  // Takes ownership at once, so the context is freed whatever Close answers.
  const os_object<Context> context{static_cast<Context*>(opened)};
  const int result = Close(context->handle);
  // Has to come before the settling. If the last file closes on a lost connection, fcount goes
  // from 1 to 0 and the next call may reconnect; counted later, the volume would be given up.
  --(context->mnt->*Count);
  zbsd_mnt_settle(*context->mnt);
  return result;
}

/// The slot that hands its arguments to `Call`, with the client's handle in place of the context.
template <typename Context, auto Call, typename... Args>
auto forward(void* opened, Args... args) {
  // There is no second attempt here: the handle belongs to the connection it was opened on, and
  // being open it rules out a replacement.
  const auto& context = *static_cast<Context*>(opened);
  return zbsd_mnt_call(*context.mnt, [&] { return Call(context.handle, args...); });
}

int vfs_zbsd_init() {
  PL_LOG(LOG2_VERB, "==>");
  return zbsd_cli_init();
}

// Answers 0 for a URL it claims and 1 for another; the case of the scheme does not matter.
int probe(const char* url) { return sv_istarts_with(url, "zbp://") || sv_istarts_with(url, "zbps://") ? 0 : 1; }

int volume_statfs(void* mount, os_volume_info* out) {
  zbsd_mnt& mnt = mount_of(mount);
  // The client is fetched inside the lambda because a reconnect destroys the old one; a pointer
  // taken beforehand would dangle on the second attempt.
  return call_with_reconnect(mnt, [&] { return zbsd_cli_statfs(mnt.cli.get(), mnt.root_dir.c_str(), out); });
}

// Answers from what the server said at mount time, so it works without a connection.
int get_readonly(void* mount, int* out) {
  *out = mount_of(mount).readonly ? 1 : 0;
  return 0;
}

void* file_open(void* mount, const char* path, os_file_flags flags) {
  zbsd_mnt& mnt = mount_of(mount);
  return open_file(mnt, path, [&](const char* server_path) {
    return call_with_reconnect(mnt, [&] { return zbsd_cli_open(mnt.cli.get(), server_path, flags); });
  });
}

void* file_wopen(void* mount, const char* path, const vfs_wopen_args& args) {
  zbsd_mnt& mnt = mount_of(mount);
  const zbsd_wopen_args request{
      .desire_access = args.access,
      .share_mode = args.share,
      .creat_disp = args.disposition,
      .flag_attrib = args.attributes,
      .temp_handle = args.template_handle,
  };
  return open_file(mnt, path, [&](const char* server_path) {
    return call_with_reconnect(mnt, [&] { return zbsd_cli_wopen(mnt.cli.get(), server_path, request); });
  });
}

/// Never tried twice: the first attempt may have made the file, and an exclusive create would then fail on its own
/// work.
void* file_open2(void* mount, const char* path, pl_oflags flags, uint32_t mode) {
  zbsd_mnt& mnt = mount_of(mount);
  return open_file(mnt, path, [&](const char* server_path) {
    return zbsd_mnt_call(mnt, [&] { return zbsd_cli_open2(mnt.cli.get(), server_path, flags, mode); });
  });
}

void* dir_open(void* mount, const char* path, const char* pattern) {
  zbsd_mnt& mnt = mount_of(mount);
  return open_context<zbsd_mnt_dir>(mnt, path, mnt.dcount, [&](const char* server_path) {
    return call_with_reconnect(mnt, [&] { return zbsd_cli_opendir2(mnt.cli.get(), server_path, pattern); });
  });
}

// Runs outside the frame: it neither checks the connection nor counts as activity.
int64_t dir_tell(void* dir) { return zbsd_cli_telldir(static_cast<zbsd_mnt_dir*>(dir)->handle); }

}  // namespace

// The types after each client function are the slot's parameters behind the context, and must
// match the slot's signature. A closing slot must name the same counter that its opening slot
// increments.
constexpr vfs_drv vfs_zbsd_driver{
    .type = VFS_DRV_ZBSD,
    .name = "zbsd",
    .init = vfs_zbsd_init,
    .exit = zbsd_cli_uninit,
    .probe = probe,
    .mount = vfs_zbsd_mount,
    .umount = vfs_zbsd_umount,
    .statfs = volume_statfs,
    .get_readonly = get_readonly,
    .open = file_open,
    .wopen = file_wopen,
    .open2 = file_open2,
    .close = close_context<zbsd_mnt_file, zbsd_cli_close, &zbsd_mnt::fcount>,
    .read = forward<zbsd_mnt_file, zbsd_cli_read, void*, size_t, int64_t>,
    .write = forward<zbsd_mnt_file, zbsd_cli_write, const void*, size_t, int64_t>,
    .fsync = forward<zbsd_mnt_file, zbsd_cli_fsync>,
    .lseek = forward<zbsd_mnt_file, zbsd_cli_lseek, int64_t, int>,
    .fstat = forward<zbsd_mnt_file, zbsd_cli_fstat, os_file_stat*>,
    .ftruncate = forward<zbsd_mnt_file, zbsd_cli_ftruncate, int64_t>,
    .futime = forward<zbsd_mnt_file, zbsd_cli_futime, const os_file_times*>,
    .flock = forward<zbsd_mnt_file, zbsd_cli_flock, uint32_t, uint64_t, uint64_t>,
    .opendir = dir_open,
    .readdir = forward<zbsd_mnt_dir, zbsd_cli_readdir>,
    .seekdir = forward<zbsd_mnt_dir, zbsd_cli_seekdir, int64_t>,
    .telldir = dir_tell,
    .closedir = close_context<zbsd_mnt_dir, zbsd_cli_closedir, &zbsd_mnt::dcount>,
    .ioctl = vfs_zbsd_ioctl,
};
