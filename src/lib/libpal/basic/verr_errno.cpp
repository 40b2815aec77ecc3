// Conversions between status codes and errno values.
#include <algorithm>
#include <cerrno>
#include <span>

#include "libpal/basic/log.h"
#include "libpal/basic/verr.h"

namespace {

struct code_pair {
  verrno code;
  int eno;
};

constexpr code_pair both_ways[] = {
    {VERR_OK, 0},
    {VERR_BAD_ARGUMENT, EINVAL},
    {VERR_BAD_HANDLE, EBADF},
    {VERR_BAD_POINTER, EFAULT},
    {VERR_OUT_OF_MEMORY, ENOMEM},
    {VERR_UNIMPLEMENTED, ENOSYS},
    {VERR_ABORTED, ECANCELED},
    {VERR_BAD_FUNCTION, ENOTTY},
    {VERR_UNSUPPORTED, EOPNOTSUPP},
    {VERR_NO_ACCESS, EPERM},
    {VERR_CALL_INTERRUPTED, EINTR},
    {VERR_TIMED_OUT, ETIMEDOUT},
    {VERR_DATA_TOO_BIG, E2BIG},
    {VERR_NO_SUCH_PROCESS, ESRCH},
    {VERR_RETRY, EAGAIN},
    {VERR_BAD_CHARACTER, EILSEQ},
    {VERR_NO_SUCH_FILE, ENOENT},
    {VERR_NO_SUCH_PATH, ENOTDIR},
    {VERR_EXISTS, EEXIST},
    {VERR_TOO_MANY_FILES, EMFILE},
    {VERR_NOT_SEEKABLE, ESPIPE},
    {VERR_WRITE_PROTECTED, EROFS},
    {VERR_FILE_IN_USE, ETXTBSY},
    {VERR_NO_LOCK, ENOLCK},
    {VERR_CROSS_DEVICE, EXDEV},
    {VERR_NAME_TOO_LONG, ENAMETOOLONG},
    {VERR_NO_MEDIUM, ENOMEDIUM},
    {VERR_BAD_MEDIUM, EMEDIUMTYPE},
    {VERR_NOT_EMPTY, ENOTEMPTY},
    {VERR_IS_DIRECTORY, EISDIR},
    {VERR_FILE_TOO_LARGE, EFBIG},
    {VERR_BUSY, EBUSY},
    {VERR_NO_SPACE, ENOSPC},
    {VERR_LINK_LOOP, ELOOP},
    {VERR_DEVICE_IO, EIO},
    {VERR_NO_SUCH_DEVICE, ENXIO},
    {VERR_PIPE_BROKEN, EPIPE},
    {VERR_PIPE_NO_DATA, ENODATA},
    {VERR_WOULD_DEADLOCK, EDEADLK},
    {VERR_NET_OFFLINE, ENONET},
    {VERR_NET_NAME_TAKEN, ENOTUNIQ},
    {VERR_NET_PENDING, EINPROGRESS},
    {VERR_NET_PENDING_ALREADY, EALREADY},
    {VERR_NET_NO_SOCKET, ENOTSOCK},
    {VERR_NET_NO_DESTINATION, EDESTADDRREQ},
    {VERR_NET_MESSAGE_TOO_LONG, EMSGSIZE},
    {VERR_NET_WRONG_PROTOCOL, EPROTOTYPE},
    {VERR_NET_NO_PROTOCOL, ENOPROTOOPT},
    {VERR_NET_UNSUPPORTED_PROTOCOL, EPROTONOSUPPORT},
    {VERR_NET_UNSUPPORTED_SOCKET, ESOCKTNOSUPPORT},
    {VERR_NET_UNSUPPORTED_FAMILY, EPFNOSUPPORT},
    {VERR_NET_UNSUPPORTED_ADDRESS, EAFNOSUPPORT},
    {VERR_NET_ADDRESS_TAKEN, EADDRINUSE},
    {VERR_NET_BAD_ADDRESS, EADDRNOTAVAIL},
    {VERR_NET_IS_DOWN, ENETDOWN},
    {VERR_NET_NO_ROUTE, ENETUNREACH},
    {VERR_NET_DROPPED, ENETRESET},
    {VERR_NET_ABORTED, ECONNABORTED},
    {VERR_NET_RESET, ECONNRESET},
    {VERR_NET_NO_BUFFERS, ENOBUFS},
    {VERR_NET_CONNECTED, EISCONN},
    {VERR_NET_UNCONNECTED, ENOTCONN},
    {VERR_NET_SHUT_DOWN, ESHUTDOWN},
    {VERR_NET_REFERENCES, ETOOMANYREFS},
    {VERR_NET_REFUSED, ECONNREFUSED},
    {VERR_NET_HOST_IS_DOWN, EHOSTDOWN},
    {VERR_NET_NO_ROUTE_TO_HOST, EHOSTUNREACH},
    {VERR_NET_PROTOCOL, EPROTO},
    {VERR_BAD_EXECUTABLE, ENOEXEC},
};

constexpr code_pair to_errno_only[] = {
    {VERR_FAILURE, EPERM},
    {VERR_DEVICE_NOT_READY, ENXIO},
    {VERR_NET_UNSUPPORTED_OPERATION, EOPNOTSUPP},
};

constexpr code_pair from_errno_only[] = {
    {VERR_NO_SUCH_PROCESS, ECHILD}, {VERR_NO_ACCESS, EACCES},  {VERR_NO_SUCH_FILE, ENODEV},
    {VERR_TOO_MANY_FILES, ENFILE},  {VERR_BAD_ARGUMENT, EDOM}, {VERR_BAD_ARGUMENT, ERANGE},
    {VERR_DATA_TOO_BIG, EOVERFLOW}, {VERR_BAD_HANDLE, EBADFD}, {VERR_CALL_INTERRUPTED, ERESTART},
    {VERR_NO_SPACE, EDQUOT},
};

const code_pair* find_pair(std::span<const code_pair> one_way, int code_pair::*member, int value) {
  for (const auto table : {std::span<const code_pair>{both_ways}, one_way}) {
    const auto found = std::ranges::find(table, value, member);
    if (found != table.end()) return &*found;
  }
  return nullptr;
}

}  // namespace

int verr_2_posix(verrno code) {
  if (const code_pair* pair = find_pair(to_errno_only, &code_pair::code, code)) return pair->eno;
  PL_LOG(LOG2_WARN, "unkown verrno = %d\n", code);
  return EPERM;
}

verrno os_verr_get(int eno) {
  if (const code_pair* pair = find_pair(from_errno_only, &code_pair::eno, eno)) return pair->code;
  PL_LOG(LOG2_WARN, "unkown eno=%d\n", eno);
  return VERR_FAILURE;
}

int verr_set_errno(verrno code) { return errno = verr_2_posix(code); }

int pl_set_errno(verrno code) { return verr_set_errno(code); }
