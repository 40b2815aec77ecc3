// For a build without PhysicsFS: the archive driver starts, knows no archive type, and mounts nothing.
#include <physfs.h>

#include <utility>

namespace {

PHYSFS_ErrorCode last_error = PHYSFS_ERR_OK;

int refuse() {
  last_error = PHYSFS_ERR_UNSUPPORTED;
  return 0;
}

}  // namespace

int PHYSFS_setAllocator(const PHYSFS_Allocator*) { return 1; }
int PHYSFS_init(const char*) { return 1; }
int PHYSFS_deinit() { return 1; }
void PHYSFS_permitSymbolicLinks(int) {}

void PHYSFS_getLinkedVersion(PHYSFS_Version* version) { *version = {}; }

const PHYSFS_ArchiveInfo** PHYSFS_supportedArchiveTypes() {
  static const PHYSFS_ArchiveInfo* none[] = {nullptr};
  return none;
}

PHYSFS_ErrorCode PHYSFS_getLastErrorCode() { return std::exchange(last_error, PHYSFS_ERR_OK); }
void PHYSFS_setErrorCode(PHYSFS_ErrorCode code) { last_error = code; }
const char* PHYSFS_getErrorByCode(PHYSFS_ErrorCode code) {
  return code == PHYSFS_ERR_OK ? "no error" : "not supported in this build";
}

int PHYSFS_mount(const char*, const char*, int) { return refuse(); }
int PHYSFS_mountMemory(const void*, PHYSFS_uint64, void (*)(void*), const char*, const char*, int) { return refuse(); }
int PHYSFS_unmount(const char*) { return refuse(); }
const char* PHYSFS_getMountPoint(const char*) {
  refuse();
  return nullptr;
}

int PHYSFS_stat(const char*, PHYSFS_Stat*) { return refuse(); }
int PHYSFS_enumerate(const char*, PHYSFS_EnumerateCallback, void*) { return refuse(); }

PHYSFS_File* PHYSFS_openRead(const char*) {
  refuse();
  return nullptr;
}
int PHYSFS_close(PHYSFS_File*) { return refuse(); }
PHYSFS_sint64 PHYSFS_readBytes(PHYSFS_File*, void*, PHYSFS_uint64) { return -refuse() - 1; }
PHYSFS_sint64 PHYSFS_writeBytes(PHYSFS_File*, const void*, PHYSFS_uint64) { return -refuse() - 1; }
int PHYSFS_seek(PHYSFS_File*, PHYSFS_uint64) { return refuse(); }
PHYSFS_sint64 PHYSFS_tell(PHYSFS_File*) { return -refuse() - 1; }
PHYSFS_sint64 PHYSFS_fileLength(PHYSFS_File*) { return -refuse() - 1; }
