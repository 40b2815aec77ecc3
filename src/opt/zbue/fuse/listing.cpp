/*
 * Lists a directory over as many requests as the kernel needs. xmp_opendir puts a cursor into
 * info->fh, xmp_readdir_i continues from it, and xmp_releasedir_i deletes it. The cursor remembers
 * the offset it has reached and an entry that did not fit, so that reading in sequence needs no
 * seek.
 */
#include "zbue/fuse/listing.h"

#include <cinttypes>

#include "libpal/memory/alloc.h"
#include "libpal/os/time.h"
#include "zbue/fuse/report.h"

namespace {

/// After a failure the directory's position is not known, and no request's offset equals this.
constexpr int64_t LOST_OFFSET = -1;

struct myfuse_dir_cursor {
  vfs_dir_ptr dir;
  const os_dirent* pending = nullptr;  ///< Read, but left over from a reply that was full.
  int64_t offset = 0;                  ///< Of the next entry to hand out.
};

myfuse_dir_cursor* cursor_of(const fuse_file_info* info) {
  return reinterpret_cast<myfuse_dir_cursor*>(static_cast<uintptr_t>(info->fh));
}

void log_entry(const os_dirent& entry, int64_t next) {
  const os_file_stat& st = entry.stat;
  PL_LOG(LOG2_DBG, "nextoff=%" PRId64 "\n", next);
  PL_LOG(LOG2_DBG, "name=%s\n", entry.name);
  PL_LOG(LOG2_DBG,
         "dev=%" PRIu64 " ino=%" PRIu64 " mode=%u nlink=%" PRIu64 " uid=%u gid=%u rdev=%" PRIu64 " size=%" PRId64
         " blksize=%" PRIu64 " st_blocks=%" PRIu64 "\n",
         st.dev, st.ino, st.mode, st.nlink, st.uid, st.gid, st.rdev, st.size, st.blksize, st.blocks);
}

// A request that continues where the last one stopped keeps the pending entry. Any other offset
// drops it, because it belongs to the old position.
bool seek(myfuse_dir_cursor& cursor, int64_t offset) {
  if (offset == cursor.offset) return true;

  if (myfuse_detail()) PL_LOG(LOG2_DBG, "d->offset=%" PRId64 "\n", cursor.offset);
  cursor.pending = nullptr;
  cursor.offset = offset;
  return vfs_seekdir(cursor.dir.get(), offset) >= 0;
}

/// Hands out entries until the reply is full or the directory ends. Answers false for a failure.
bool fill_reply(myfuse_dir_cursor& cursor, void* reply, fuse_fill_dir_t filler) {
  for (;;) {
    if (cursor.pending == nullptr) cursor.pending = vfs_readdir(cursor.dir.get());
    // A null entry means either the end or a failure, and only the volume's error code tells them
    // apart.
    if (cursor.pending == nullptr) return vfs_get_errcode(myfuse_vol) == VERR_OK;

    const int64_t next = vfs_telldir(cursor.dir.get());
    if (next < 0) return false;
    if (myfuse_detail()) log_entry(*cursor.pending, next);

    struct stat status {};
    os_file_stat_2_posix(&cursor.pending->stat, &status);
    // A full reply has not taken this entry, so it stays pending and the offset stays in front of
    // it. If the entries a, b and c end at offsets 1, 2 and 3 and c does not fit, the cursor keeps
    // c and offset 2; the next request asks for 2, skips the seek and starts with c.
    if (filler(reply, cursor.pending->name, &status, next) != 0) return true;
    cursor.pending = nullptr;
    cursor.offset = next;
  }
}

}  // namespace

int xmp_opendir(const char* path, fuse_file_info* info) {
  os_object<myfuse_dir_cursor> cursor = os_make<myfuse_dir_cursor>();
  if (!cursor) return -ENOMEM;

  op_report op;
  cursor->dir.reset(vfs_opendir(myfuse_vol, path));
  op.finish(cursor->dir ? 0 : -1);
  LOG_OP(op, "path=[%s]", path);
  // From here on info->fh owns the cursor, until xmp_releasedir_i deletes it. After a failed open
  // it is still owned here and is freed on return.
  if (!op.failed()) info->fh = reinterpret_cast<uintptr_t>(cursor.release());
  return op.answer();
}

int xmp_readdir_i(const char* path, void* reply, fuse_fill_dir_t filler, off_t offset, fuse_file_info* info) {
  const uint64_t start = os_mono_ms();
  if (myfuse_detail()) PL_LOG(LOG2_DBG, "path=%s offset=%" PRId64 " fi=%p\n", path, offset, static_cast<void*>(info));
  if (info == nullptr) return -1;

  op_report op;
  myfuse_dir_cursor& cursor = *cursor_of(info);
  if (!seek(cursor, offset) || !fill_reply(cursor, reply, filler)) {
    // Makes the next request seek afresh, even if it asks for the same offset again.
    cursor.offset = LOST_OFFSET;
    op.finish(-1);
    LOG_OP(op, "path=[%s]", path);
  }
  fuse_time_use_check(start, path, "xmp_readdir");
  return op.answer();
}

int xmp_releasedir_i(const char* path, fuse_file_info* info) {
  const uint64_t start = os_mono_ms();
  if (myfuse_detail()) PL_LOG(LOG2_DBG, "path=%s fi=%p\n", path, static_cast<void*>(info));
  if (info == nullptr) return -1;

  os_delete(cursor_of(info));
  fuse_time_use_check(start, path, "xmp_releasedir");
  return 0;
}
