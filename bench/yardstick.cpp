// The least that a FUSE file system can do: zbue-yardstick BACKING_DIR MOUNT_DIR passes every request straight through.
#include <dirent.h>
#include <fcntl.h>
#include <fuse/fuse.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// Callbacks get only a path from FUSE, so main sets this from argv before fuse_main starts to call
// them.
const char* backing_dir;

// FUSE paths begin with a slash, so joining needs none: /srv/b and /d0/7 give /srv/b/d0/7.
std::string host(const char* path) { return std::string{backing_dir} + path; }

// FUSE wants a negative errno for a failure and a byte count from read and write: 4096 stays 4096,
// and ENOENT becomes -ENOENT.
int answer(ssize_t result) { return result < 0 ? -errno : static_cast<int>(result); }

// Also serves open, with a mode of 0. The descriptor goes into fh, where read, write and release
// find it without resolving the path again.
int create(const char* path, mode_t mode, fuse_file_info* file) {
  const int fd = open(host(path).c_str(), file->flags, mode);
  file->fh = fd;
  return fd < 0 ? -errno : 0;
}

int list(const char* path, void* buf, fuse_fill_dir_t fill, off_t /*offset*/, fuse_file_info* /*file*/) {
  DIR* const dir = opendir(host(path).c_str());
  if (dir == nullptr) return -errno;
  while (const dirent* entry = readdir(dir)) {
    // The use_ino option makes FUSE take st_ino from here; the mode carries the file type without
    // permissions.
    const struct stat status = {.st_ino = entry->d_ino, .st_mode = static_cast<mode_t>(DTTOIF(entry->d_type))};
    // Offset 0 tells FUSE that the whole listing comes in one call, which is why list ignores its
    // own offset.
    fill(buf, entry->d_name, &status, 0);
  }
  return closedir(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  backing_dir = argv[1];

  const fuse_operations ops{
      .getattr = [](const char* path, struct stat* out) { return answer(lstat(host(path).c_str(), out)); },
      .mkdir = [](const char* path, mode_t mode) { return answer(mkdir(host(path).c_str(), mode)); },
      .open = [](const char* path, fuse_file_info* file) { return create(path, 0, file); },
      .read = [](const char*, char* buf, size_t size, off_t at,
                 fuse_file_info* file) { return answer(pread(file->fh, buf, size, at)); },
      .write = [](const char*, const char* buf, size_t size, off_t at,
                  fuse_file_info* file) { return answer(pwrite(file->fh, buf, size, at)); },
      .release = [](const char*, fuse_file_info* file) { return answer(close(file->fh)); },
      .getxattr = [](const char*, const char*, char*, size_t) { return -ENODATA; },
      .readdir = list,
      .create = create,
  };
  const char* args[] = {argv[0], "-f", "-s", "-ouse_ino,kernel_cache,attr_timeout=0", "-obig_writes", argv[2]};
  return fuse_main(std::size(args), const_cast<char**>(args), &ops, nullptr);
}
