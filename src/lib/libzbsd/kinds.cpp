/*
 * Describes the wire layout of the request kinds: the fields that each sends and the fields that
 * its reply brings, by name and type. Small helpers build the field lists at compile time, the
 * table at the end joins them to the kinds, and zbsd_kind_find looks a kind up. Common fields and
 * lists are shared, and the first generation of stat and futime is cut from the second, so an edit
 * to one list can change several kinds.
 */
#include "libzbsd/kinds.h"

#include <algorithm>
#include <array>

namespace {

constexpr attrmsg_policy raw(std::string_view name) { return {name, ATTRMSG_TYPE_RAW}; }
constexpr attrmsg_policy str(std::string_view name) { return {name, ATTRMSG_TYPE_STRING}; }
constexpr attrmsg_policy int64(std::string_view name) { return {name, ATTRMSG_TYPE_INT64}; }
constexpr attrmsg_policy int32(std::string_view name) { return {name, ATTRMSG_TYPE_INT32}; }

// Puts errno and errno_str in front, so a reply's own fields start at index 2. Without arguments
// the result is just these two.
constexpr auto reply(auto... fields) { return std::array{int32("errno"), str("errno_str"), fields...}; }

constexpr attrmsg_policy FD = int64("fd");
constexpr attrmsg_policy PATH = str("path");
// An int32. The ftruncate, flock, extents and stat lists spell out an int64 field of the same name
// instead, so the two must not be swapped.
constexpr attrmsg_policy LEN = int32("len");
constexpr attrmsg_policy FLAGS = int32("flags");
constexpr attrmsg_policy OFFSET = int64("offset");
constexpr attrmsg_policy DATA = raw("data");

constexpr std::array fd_only{FD};
constexpr std::array path_only{PATH};
constexpr std::array param_only{str("param")};
constexpr std::array init1_request{str("user"), str("passwd")};
constexpr std::array init2_request{str("user"), int32("ver")};
constexpr std::array init3_request{str("lkey")};
// Data goes one way here: the reply is outcome_only. ioctl2_request has olen in place of len, and
// its reply carries data.
constexpr std::array ioctl_request{FD, int32("cmd"), LEN, DATA};
constexpr std::array ioctl2_request{FD, int32("cmd"), DATA, int32("olen")};
constexpr std::array setxattr_request{PATH, str("name"), FLAGS, LEN, DATA};
constexpr std::array open_request{PATH, int64("mode")};
// `mode` is an int32 here but an int64 in open_request and seek_request.
constexpr std::array open2_request{PATH, int32("flag"), int32("mode")};
constexpr std::array wopen_request{PATH,
                                   int32("desire_access"),
                                   int32("share_mode"),
                                   str("sec_attrib"),
                                   int32("creat_disp"),
                                   int32("flag_attrib"),
                                   int64("temp_handle")};
constexpr std::array opendir_request{PATH, str("pattern")};
// Also the request of both listing kinds, where fd is a directory's.
constexpr std::array read_request{FD, LEN};
constexpr std::array pread_request{FD, LEN, OFFSET};
constexpr std::array write_request{FD, FLAGS, LEN, DATA};
// The offset comes before the data, so write_request is not a prefix of this list.
constexpr std::array pwrite_request{FD, FLAGS, LEN, OFFSET, DATA};
constexpr std::array pwritex_request{FD, int32("mode"), LEN, OFFSET};
constexpr std::array seek_request{FD, OFFSET, int64("mode")};
constexpr std::array ftruncate_request{FD, int64("len")};
constexpr std::array flock_request{FD, int32("type"), OFFSET, int64("len")};
// The nanoseconds must stay last, because futime_request is the first four fields: fd and the
// three times.
constexpr std::array futime2_request{FD,
                                     int64("time_access"),
                                     int64("time_write"),
                                     int64("time_create"),
                                     int32("time_access_ns"),
                                     int32("time_write_ns"),
                                     int32("time_create_ns")};

constexpr auto outcome_only = reply();
constexpr auto fd_reply = reply(FD);
constexpr auto len_reply = reply(LEN);
constexpr auto init1_reply = reply(int32("os_type"));
constexpr auto init2_reply = reply(int32("ver"), str("cert"));
constexpr auto lsblk_reply = reply(str("lsblk"));
constexpr auto info_reply = reply(str("info"));
constexpr auto ioctl2_reply = reply(DATA);
constexpr auto read_reply = reply(LEN, FLAGS, DATA);
constexpr auto readdir_reply = reply(LEN, DATA);
constexpr auto seek_reply = reply(OFFSET);
constexpr auto extents_reply = reply(int32("type"), int64("len"), OFFSET, int32("sector_bytes"), str("info"));
constexpr auto statfs_reply = reply(FLAGS, int32("name_len"), int64("avail_bytes"), int64("free_bytes"),
                                    int64("total_bytes"), str("fs_name"), str("vol_name"));
// The order matters, as stat_reply is cut from the front. A field for the second generation alone
// belongs after time_create.
constexpr auto stat2_reply = reply(
    int32("type"), int32("attrib_mode"), int32("uid"), int32("gid"), int64("len"), int64("time_access"),
    int64("time_write"), int64("time_create"), int32("time_access_ns"), int32("time_write_ns"), int32("time_create_ns"),
    int64("st_nlink"), int64("st_dev"), int64("st_rdev"), int64("st_ino"), int64("st_blksize"), int64("st_blocks"));
// Two outcome fields and 17 of its own make 19, more than any other layout here has. The check
// covers this layout alone.
static_assert(stat2_reply.size() == ZBSD_MAX_FIELDS);

// The first generation stops short of the nanoseconds.
constexpr zbsd_layout futime_request = zbsd_layout{futime2_request}.first(4);
// The ten are errno, errno_str and the eight from type to time_create.
constexpr zbsd_layout stat_reply = zbsd_layout{stat2_reply}.first(10);

// A row holds the kind, its request and its reply. The order of rows is free, but a kind should
// appear once, as the search stops at the first match. ZBSD_REQ_EXIT has no reply fields, not even
// errno.
constexpr zbsd_kind kinds[] = {
    {ZBSD_REQ_INIT1, init1_request, init1_reply},
    {ZBSD_REQ_EXIT, {}, {}},
    {ZBSD_REQ_LSBLK, param_only, lsblk_reply},
    {ZBSD_REQ_INFO, param_only, info_reply},
    {ZBSD_REQ_STATFS, path_only, statfs_reply},
    {ZBSD_REQ_STAT, path_only, stat_reply},
    {ZBSD_REQ_STAT2, path_only, stat2_reply},
    {ZBSD_REQ_IOCTL2, ioctl2_request, ioctl2_reply},
    {ZBSD_REQ_SETXATTR, setxattr_request, len_reply},
    {ZBSD_REQ_OPEN, open_request, fd_reply},
    {ZBSD_REQ_CLOSE, fd_only, outcome_only},
    {ZBSD_REQ_READ, read_request, read_reply},
    {ZBSD_REQ_WRITE, write_request, len_reply},
    {ZBSD_REQ_FSYNC, fd_only, outcome_only},
    {ZBSD_REQ_SEEK, seek_request, seek_reply},
    {ZBSD_REQ_FTRUNCATE, ftruncate_request, outcome_only},
    {ZBSD_REQ_EXTENTS, fd_only, extents_reply},
    {ZBSD_REQ_FILE_IOCTL, ioctl_request, outcome_only},
    {ZBSD_REQ_FSTAT, fd_only, stat_reply},
    {ZBSD_REQ_FUTIME, futime_request, outcome_only},
    {ZBSD_REQ_FLOCK, flock_request, outcome_only},
    {ZBSD_REQ_WOPEN, wopen_request, fd_reply},
    {ZBSD_REQ_OPEN2, open2_request, fd_reply},
    {ZBSD_REQ_FSTAT2, fd_only, stat2_reply},
    {ZBSD_REQ_FUTIME2, futime2_request, outcome_only},
    {ZBSD_REQ_LSTAT, path_only, stat2_reply},  // A server without ZBSD_REQ_STAT2 answers as for ZBSD_REQ_STAT.
    {ZBSD_REQ_PREAD, pread_request, read_reply},
    {ZBSD_REQ_PWRITE, pwrite_request, len_reply},
    {ZBSD_REQ_OPENDIR, opendir_request, fd_reply},
    {ZBSD_REQ_READDIR, read_request, readdir_reply},
    {ZBSD_REQ_CLOSEDIR, fd_only, outcome_only},
    {ZBSD_REQ_READDIR2, read_request, readdir_reply},
    {ZBSD_REQ_PWRITEX, pwritex_request, len_reply},
    {ZBSD_REQ_INIT2, init2_request, init2_reply},
    {ZBSD_REQ_INIT3, init3_request, outcome_only},
};

}  // namespace

// Searches row by row and answers null for a number that is not in the table. The result points
// into the constant table, so it stays valid and must not be freed.
const zbsd_kind* zbsd_kind_find(unsigned kind) {
  const zbsd_kind* const found = std::ranges::find(kinds, kind, &zbsd_kind::kind);
  return found != std::end(kinds) ? found : nullptr;
}
