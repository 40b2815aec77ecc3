#include "libpal/os/file_flags.h"

#include <fcntl.h>

#include <algorithm>

#include "libpal/basic/log.h"
#include "libpal/string/view.h"

namespace {

struct oflag_row {
  pl_oflags portable;
  int host;
  os_file_flags library;
};

constexpr oflag_row ACCESS_MODES[] = {
    {PL_O_RDONLY, O_RDONLY, OS_FILE_READ},
    {PL_O_WRONLY, O_WRONLY, OS_FILE_WRITE},
    {PL_O_RDWR, O_RDWR, OS_FILE_READ_WRITE},
    {PL_O_RDONLY, O_RDONLY, 0},  // Both access bits: neither reading nor writing is asked for.
};

constexpr oflag_row OPTIONS[] = {
    {PL_O_CREAT, O_CREAT, OS_FILE_CREATE},
    {PL_O_APPEND, O_APPEND, OS_FILE_APPEND},
    {PL_O_TRUNC, O_TRUNC, OS_FILE_TRUNCATE},
    {PL_O_DIRECT, O_DIRECT, OS_FILE_DIRECT},
    {PL_O_EXCL, O_EXCL, 0},
    {PL_O_NOFOLLOW, O_NOFOLLOW, 0},
    {PL_O_NONBLOCK, O_NONBLOCK, 0},
    {PL_O_SYNC, O_SYNC, OS_FILE_SYNC},  // O_SYNC holds the bit of O_DSYNC.
    {PL_O_DIRECTORY, O_DIRECTORY, 0},
    {PL_O_CLOEXEC, O_CLOEXEC, 0},
    {PL_O_LARGEFILE, O_LARGEFILE, 0},
};

static_assert(O_ACCMODE == PL_O_ACCMODE && O_WRONLY == PL_O_WRONLY && O_RDWR == PL_O_RDWR);

/// Translates flags from one column of the tables into another.
template <auto From, auto To>
auto translate(uint32_t flags) {
  auto result = ACCESS_MODES[flags & PL_O_ACCMODE].*To;
  for (const oflag_row& row : OPTIONS) {
    if ((flags & row.*From) != 0) result |= row.*To;
  }
  return result;
}

os_file_flags access_flags(uint32_t access) {
  const bool writes = (access & OS_ACCESS_WRITE) != 0;
  if ((access & (OS_ACCESS_READ | OS_ACCESS_EXECUTE)) != 0) return writes ? OS_FILE_READ_WRITE : OS_FILE_READ;
  return writes ? OS_FILE_WRITE : 0;
}

os_file_flags disposition_flags(uint32_t disposition) {
  switch (disposition) {
    case OS_CREATE_NEW:
    case OS_OPEN_ALWAYS: return OS_FILE_CREATE;
    case OS_CREATE_ALWAYS: return OS_FILE_CREATE | OS_FILE_TRUNCATE;
    case OS_TRUNCATE_EXISTING: return OS_FILE_TRUNCATE;
    default: return 0;
  }
}

}  // namespace

pl_oflags os_oflag_2_pl(int host_flags) { return translate<&oflag_row::host, &oflag_row::portable>(host_flags); }

int pl_oflag_2_os(pl_oflags flags) { return translate<&oflag_row::portable, &oflag_row::host>(flags); }

os_file_flags pl_oflag2pf(pl_oflags flags) {
  return translate<&oflag_row::portable, &oflag_row::library>(flags) | OS_FILE_FROM_OFLAGS;
}

os_file_flags os_cflag2pf(uint32_t access, uint32_t disposition) {
  return access_flags(access) | disposition_flags(disposition);
}

pl_oflags os_pflag_2_local(os_file_flags flags) {
  constexpr pl_oflags LOCAL = PL_O_LARGEFILE | PL_O_NONBLOCK | PL_O_CLOEXEC;
  const auto chosen = std::ranges::find_if(
      ACCESS_MODES, [flags](const oflag_row& row) { return row.library == 0 || (flags & row.library) != 0; });
  return chosen->portable | translate<&oflag_row::library, &oflag_row::portable>(flags & ~OS_FILE_ACCESS_MASK) | LOCAL;
}

os_file_flags os_sflag2pf(const char* words) {
  os_file_flags access = 0;
  os_file_flags options = 0;
  for (const std::string_view word : sv_tokens(sv_of(words), ",.-")) {
    if (sv_iequals(word, "rw")) {
      access = OS_FILE_READ_WRITE;
    } else if (sv_iequals(word, "readonly")) {
      access = OS_FILE_READ;
    } else if (sv_iequals(word, "direct")) {
      options |= OS_FILE_DIRECT;
    } else if (sv_iequals(word, "sync")) {
      options |= OS_FILE_SYNC;
    } else if (sv_iequals(word, "vss")) {
      options |= OS_FILE_SHADOW_COPY;
    } else {
      PL_LOG(LOG2_WARN, "flags=[%.*s] not support\n", static_cast<int>(word.size()), word.data());
    }
  }
  return access | options;
}
