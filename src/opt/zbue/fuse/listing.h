// Private: the operations on an open directory.
#pragma once

#include <fuse/fuse.h>

int xmp_opendir(const char* path, fuse_file_info* info);
int xmp_readdir_i(const char* path, void* reply, fuse_fill_dir_t filler, off_t offset, fuse_file_info* info);
int xmp_releasedir_i(const char* path, fuse_file_info* info);
