// Links that another user may have planted at a name, and files that another user may have written.
#include "libpal/os/guarded_name.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "libpal/os/file_replace.h"
#include "libpal/string/bounded.h"
#include "support/believed.h"
#include "support/expect.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

// Stands for the other user. Giving files to this uid requires the tests to run as root.
constexpr uid_t NOBODY = 65534;

// One arrangement of directory and link, with the expected answer to whether the link is followed.
struct planted {
  mode_t dir_mode;
  uid_t dir_owner;
  uid_t link_owner;
  bool followed;
};

/// A directory of that owner and mode beside a file of root's, with a link at "name" that points at the file.
class planted_link {
 public:
  explicit planted_link(const planted& row) {
    fs::permissions(base_.path(), fs::perms{0755});
    write_file(target, "root's\n");
    EXPECT_EQ(mkdir(dir.c_str(), 0700), 0);
    EXPECT_EQ(chown(dir.c_str(), row.dir_owner, row.dir_owner), 0);
    // The mode is set separately because mkdir applies the umask, which could strip the write bits
    // that these cases depend on.
    EXPECT_EQ(chmod(dir.c_str(), row.dir_mode), 0);
    fs::create_symlink(target, link);
    // lchown changes the link itself; chown would follow it and give root's file away.
    EXPECT_EQ(lchown(link.c_str(), row.link_owner, row.link_owner), 0);
  }

  // A replacement has to go through the link to its target, so afterwards the name must still be a
  // link with the same text.
  bool link_is_untouched() const {
    struct stat status {};
    return lstat(link.c_str(), &status) == 0 && S_ISLNK(status.st_mode) && fs::read_symlink(link) == target;
  }

 private:
  // Declared ahead of the public names because they are built from it, and members are initialised
  // in order of declaration.
  const temp_dir base_;

 public:
  const std::string target = base_ / "root-file";
  const std::string dir = base_ / "shared";
  const std::string link = dir + "/name";
};

}  // namespace

TEST(GuardedName, ALinkIsFollowedOnlyWhenRootOrTheOwnerOfItsDirectoryOwnsIt) {
  // In a directory of root's that everyone may write, another user's link is refused with or
  // without the sticky bit, and root's own link is followed. In the last row the link belongs to
  // the directory's owner, who controls the names there anyway.
  const planted cases[] = {
      {01777, 0, NOBODY, false},
      {0777, 0, NOBODY, false},
      {01777, 0, 0, true},
      {0755, NOBODY, NOBODY, true},
  };
  for (const planted& row : cases) {
    const std::string label = str_format("dir %o of uid %u, link of uid %u", static_cast<unsigned>(row.dir_mode),
                                         static_cast<unsigned>(row.dir_owner), static_cast<unsigned>(row.link_owner));
    {
      // This link lives in its own scope, since a followed open empties the target; the
      // replacement below starts from a fresh arrangement.
      const planted_link planted{row};
      const unique_fd fd{os_guarded_open(planted.link.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
      EXPECT_EQ(fd.get() >= 0, row.followed) << label;
      // O_TRUNC makes the order visible: a refusal that came only after opening would already have
      // emptied root's file.
      EXPECT_EQ(read_file(planted.target), row.followed ? "" : "root's\n") << label;
      if (!row.followed) {
        EXPECT_EQ(errno, EACCES) << label;
        EXPECT_EQ(os_link_refusal_text(os_link_refused()),
                  str_format("[%s] is a link of uid %u in a directory of uid %u: not followed", planted.link.c_str(),
                             static_cast<unsigned>(row.link_owner), static_cast<unsigned>(row.dir_owner)));
      }
    }
    const planted_link planted{row};
    EXPECT_EQ(os_file_replace(planted.link.c_str(), "new\n"), row.followed ? 0 : -1) << label;
    EXPECT_EQ(read_file(planted.target), row.followed ? "new\n" : "root's\n") << label;
    EXPECT_TRUE(planted.link_is_untouched()) << label;
    EXPECT_EQ(
        fs::directory_iterator { planted.dir } -> path(), planted.link)
        << "a copy was left behind: " << label;
  }
}

TEST(GuardedName, AFileWithOtherNamesOrNoRegularFileIsOpenedOnlyWhereNoOtherUserCouldHavePutIt) {
  const struct {
    mode_t dir_mode;
    bool fifo;
    bool opened;
  } cases[] = {
      {01777, false, false}, {0775, false, false}, {0755, false, true}, {01777, true, false}, {0755, true, false},
  };
  for (const auto& row : cases) {
    const std::string label = str_format("%s in a directory %o", row.fifo ? "a FIFO" : "a second name of root's file",
                                         static_cast<unsigned>(row.dir_mode));
    const temp_dir base;
    const std::string target = base / "root-file", dir = base / "shared", name = dir + "/name";
    write_file(target, "root's\n");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chmod(dir.c_str(), row.dir_mode), 0);
    // The hard link raises the target's link count to 2, the number quoted in the refusal text.
    ASSERT_EQ(row.fifo ? mkfifo(name.c_str(), 0666) : link(target.c_str(), name.c_str()), 0) << std::strerror(errno);

    // As a log is opened: a FIFO opens at once so, and would take every line until its buffer is full.
    const unique_fd fd{os_guarded_open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644)};
    // Saved at once, because the checks that follow make calls that may overwrite errno.
    const int error = errno;
    EXPECT_EQ(fd.get() >= 0, row.opened) << label;
    EXPECT_EQ(read_file(target), row.opened ? "" : "root's\n") << label;
    if (!row.opened) {
      EXPECT_EQ(error, EACCES) << label;
      EXPECT_EQ(os_link_refusal_text(os_link_refused()),
                "[" + name + "] " +
                    (row.fifo ? "is no regular file: not opened"
                              : "has 2 names, in a directory that another user may write: not opened"));
    }
  }
}

TEST(GuardedName, ARefusedLinkThatPointsNowhereCreatesNothing) {
  const planted_link planted{{01777, 0, NOBODY, false}};
  // With the target gone the link dangles, and following it with O_CREAT would create a file at a
  // place chosen by the link's owner.
  fs::remove(planted.target);
  EXPECT_EQ(os_guarded_open(planted.link.c_str(), O_WRONLY | O_CREAT, 0644), -1);
  EXPECT_EQ(os_file_replace(planted.link.c_str(), "new\n"), -1);
  EXPECT_FALSE(fs::exists(planted.target));
}

TEST(BelievedFile, OnlyRootOrTheUserItselfMayOwnItAndNotEveryUserMayWriteIt) {
  const temp_dir dir;
  const std::string path = dir / "a.ini";
  // A row without a reason describes a file that must be accepted; otherwise the reason must
  // appear word for word in the message.
  for (const file_belief& row : FILE_BELIEFS) {
    const std::string why = row.why != nullptr ? row.why : "";
    write_believed(path, "[s]\n", row);
    std::string told;
    const unique_fd fd{os_open_believed(path.c_str(), &told)};
    EXPECT_EQ(fd.get() >= 0, why.empty()) << why;
    EXPECT_EQ(told, why.empty() ? "" : "[" + path + "] is not read: " + why);
    if (fd) {
      // The caller gets an ordinary blocking descriptor, even if the open itself was made without
      // waiting.
      EXPECT_EQ(fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
    }
  }

  // Neither waits for a writer that never comes.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  // A FIFO and a directory fail for what they are and not for who owns them, so errno alone tells
  // and the message stays empty.
  for (const std::string& other : {dir / "fifo", dir.path()}) {
    std::string told;
    EXPECT_EQ(os_open_believed(other.c_str(), &told), -1) << other;
    EXPECT_TRUE(errno == EINVAL || errno == EISDIR) << other;
    EXPECT_EQ(told, "");
  }
}
