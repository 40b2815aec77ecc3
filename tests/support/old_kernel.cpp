#include "support/old_kernel.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iterator>

namespace {

// The numbers are the same on every architecture of the common table, offset by its base; the headers of an older
// system lack the last of them.
constexpr unsigned OPENAT2 = __NR_openat2;
constexpr unsigned FACCESSAT2 = OPENAT2 + 2;
constexpr unsigned FCHMODAT2 = OPENAT2 + 15;

#if defined(__x86_64__)
constexpr unsigned ARCH = AUDIT_ARCH_X86_64;
#elif defined(__mips__) && defined(__MIPSEB__)
constexpr unsigned ARCH = AUDIT_ARCH_MIPS;
#elif defined(__mips__)
constexpr unsigned ARCH = AUDIT_ARCH_MIPSEL;
#else
#error "the filter knows no audit architecture for this machine"
#endif

constexpr sock_filter ALLOW = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);

constexpr sock_filter load(size_t offset) { return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<unsigned>(offset)); }

bool refused_as_missing(long result) { return result < 0 && errno == ENOSYS; }

}  // namespace

bool refuse_new_file_calls() {
  // A jump to the last statement refuses; falling through goes on.
  sock_filter program[] = {
      load(offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARCH, 1, 0),
      ALLOW,
      load(offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, OPENAT2, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FACCESSAT2, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FCHMODAT2, 1, 0),
      ALLOW,
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
  };
  const sock_fprog filter{.len = static_cast<unsigned short>(std::size(program)), .filter = program};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
    return false;
  }
  // Each call, with arguments that it would refuse or that change nothing, shows that the filter answers for it.
  const bool refused = refused_as_missing(syscall(OPENAT2, AT_FDCWD, "/", nullptr, 0)) &&
                       refused_as_missing(syscall(FACCESSAT2, AT_FDCWD, "/", F_OK, 0)) &&
                       refused_as_missing(syscall(FCHMODAT2, AT_FDCWD, "", 0, -1));
  if (!refused) errno = EPROTO;
  return refused;
}
