// Names that another user may have put a link at, and files that another user may have written.
//
// Root that follows a link in a directory that others may write can be led to any file of the system. So a link at
// such a name is followed only when root, or the owner of the directory that holds the link, owns it: the rule by which
// the kernel guards shared directories, which not every system turns on. What was judged is what is acted on: the
// directory is held open, and the file is opened, made or replaced beneath it, never through a link.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "libpal/basic/owner.h"

/// Where a file is, once the links at its name have been followed.
struct os_guarded_name {
  unique_fd dir;     ///< The directory that holds it, open.
  std::string name;  ///< Its name there. There may be no file by that name yet.
  std::string path;  ///< The same as a path, for messages.
};

/// A name that was not followed or not opened.
struct os_link_refusal {
  std::string link;
  std::string reason;
};

/// Follows the links at the last name of `path` that the rule allows; the directories on the way are followed as the
/// system follows them. Nothing, with errno, when a directory is missing; EACCES when a link fails the rule, which
/// os_link_refused then tells.
std::optional<os_guarded_name> os_guard_name(const char* path);
/// open(2) of the file that os_guard_name finds, beneath its directory, with O_NOFOLLOW and O_CLOEXEC added, and
/// without waiting for the reader of a FIFO. Answers the descriptor, or -1 with errno. EACCES, told by os_link_refused,
/// also for what is neither a regular file nor a character device, and for a file with other names in a directory that
/// another user may write, who may have linked it there: a file of root's, say. O_TRUNC is carried out only then.
int os_guarded_open(const char* path, int flags, mode_t mode);
/// The last name that this thread did not follow or open.
const os_link_refusal& os_link_refused();
/// "[link] is a link of uid N in a directory of uid M: not followed", or what else kept it from being opened.
std::string os_link_refusal_text(const os_link_refusal& refusal);

/// Why a file that the program goes by, such as its configuration, is not to be believed: empty when root or the user
/// who runs the program owns it and not every user may write it. `fd` is open on it, so that what is judged is what is
/// read.
std::string os_file_distrust(int fd);
/// Opens a regular file to read and believe, without waiting for the writer of a FIFO. Answers the descriptor, or -1
/// with errno: EISDIR or EINVAL for what is no regular file, and EACCES for a file not to be believed, with the reason
/// in `why`.
int os_open_believed(const char* path, std::string* why);
