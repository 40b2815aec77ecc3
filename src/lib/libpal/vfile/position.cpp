// The position and the state of a stream. The driver stands ahead of it by what is unread, or behind by what is
// pending.
#include "libpal/vfile/stream.h"

bool vfile_give_back_unread(VFILE& f) {
  if (f.unread() > 0 && f.drv->seek(f.handle, -static_cast<int64_t>(f.unread()), SEEK_CUR) < 0) return false;
  f.drop_unread();
  return true;
}

bool vfile_flush(VFILE& f) {
  vfile_give_back_unread(f);
  return vfile_write_pending(f);
}

int vfile_seek(VFILE& f, int64_t offset, int whence) {
  if (whence == SEEK_CUR && __builtin_sub_overflow(offset, f.unread(), &offset)) {
    errno = EINVAL;
    return -1;
  }
  if (!vfile_write_pending(f) || f.drv->seek(f.handle, offset, whence) < 0) return -1;
  f.drop_unread();
  f.flags &= ~VFILE_EOF;
  return 0;
}

int64_t vfile_tell(const VFILE& f) {
  const int64_t position = f.drv->seek(f.handle, 0, f.has(VFILE_APPEND) && f.pending > 0 ? SEEK_END : SEEK_CUR);
  return position < 0 ? position : position - static_cast<int64_t>(f.unread()) + static_cast<int64_t>(f.pending);
}

int zbfile_fseek(VFILE* f, int64_t offset, int whence) {
  const auto lock = ZBLOCK(f);
  return vfile_seek(*f, offset, whence);
}

int zbfile_fsetpos(VFILE* f, const int64_t* position) { return zbfile_fseek(f, *position, SEEK_SET); }

void zbfile_rewind(VFILE* f) {
  const auto lock = ZBLOCK(f);
  // Cleared first: when pending bytes cannot be written now, the flag is the only word of it.
  f->flags &= ~VFILE_ERROR;
  vfile_seek(*f, 0, SEEK_SET);
}

int64_t zbfile_ftell(VFILE* f) { return zbfile_ftello(f); }

int64_t zbfile_ftello(VFILE* f) {
  const auto lock = ZBLOCK(f);
  return vfile_tell(*f);
}

int zbfile_fgetpos(VFILE* f, int64_t* position) {
  const int64_t told = zbfile_ftello(f);
  if (told < 0) return -1;
  *position = told;
  return 0;
}

bool zbfile_feof(VFILE* f) {
  const auto lock = ZBLOCK(f);
  return f->has(VFILE_EOF);
}

bool zbfile_ferror(VFILE* f) {
  const auto lock = ZBLOCK(f);
  return f->has(VFILE_ERROR);
}

void zbfile_clearerr(VFILE* f) {
  const auto lock = ZBLOCK(f);
  f->flags &= ~(VFILE_EOF | VFILE_ERROR);
}
