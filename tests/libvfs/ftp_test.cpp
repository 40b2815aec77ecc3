/*
 * Exercises the FTP driver on two levels: parsers are fed plain strings, and whole volumes are
 * mounted on test servers. Tests on the faulty server choose its misbehaviour by the path they ask
 * for, such as /short or /new451, and then look at the result and the volume's last error. Some
 * also search the server's log, which shows the commands that were sent or held back. The session
 * limit and the idle time-outs are tried on other server software.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "libpal/string/view.h"
#include "libvfs/drivers/ftp/parse.h"
#include "libvfs/path_commands.h"
#include "support/expect.h"
#include "support/ftp_server.h"

namespace {

// A failed mount is reported with its reason but still returned, as null, because a fatal
// assertion cannot stand in a function that returns a value.
vfs_volume_ptr mount(const std::string& url) {
  verr_info err{};
  vfs_volume_ptr volume{vfs_mount(url.c_str(), &err)};
  EXPECT_TRUE(volume) << verr_info_msg(&err);
  return volume;
}

// The order of the members matters: server_ must exist before volume_ can mount its URL, and on
// destruction the volume goes first. vol_ is only borrowed from volume_. As the fixture is built
// anew for each test, so is the server's log.
class FaultyFtp : public testing::Test {
 protected:
  ftp_server server_{ftp_software::faulty, ""};
  vfs_volume_ptr volume_ = mount(server_.url());
  vfs_handle* vol_ = volume_.get();
  os_file_stat status_{};
};

}  // namespace

TEST(FtpFacts, AreReadWithoutCaseAndRefusedWhenIncomplete) {
  // The name begins after the one blank behind the last fact and is kept as it stands, with its
  // own blanks, semicolon and equals sign. The size needs more than 32 bits, the half second is
  // dropped, and 4755 is cut to the permission bits 0755.
  const auto entry = ftp_parse_facts("Modify=20240303080509.5;SIZE=5000000000;Type=FILE;UNIX.mode=4755;  a; b=c ");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, " a; b=c ");
  EXPECT_FALSE(entry->is_dir);
  EXPECT_EQ(entry->size, 5000000000);
  EXPECT_EQ(entry->modified, 1709453109);
  EXPECT_EQ(entry->permissions, 0755);

  // In turn: nothing at all, no name, no type, a file without a size, a negative size, and a
  // number with a letter behind it.
  for (const char* line :
       {"", "type=dir;", "size=1; a", "type=file; a", "type=file;size=-1; a", "type=file;size=1x; a"}) {
    EXPECT_FALSE(ftp_parse_facts(line)) << line;
  }
}

TEST(FtpReplies, AFeatureStandsBehindOneBlankWithItsNameInAnyCase) {
  // In the fourth reply MLST stands only in the first and last lines, inside a longer name and as
  // a parameter of SIZE, so none of these counts.
  const struct {
    std::vector<std::string> reply;
    bool lists_mlst;
  } cases[] = {
      {{"211-Features:", " MLST type*;size*;", " SIZE", "211 End"}, true},
      {{"211-Features:", " mlst", "211 End"}, true},
      {{"211-Features:", " EPSV", " MDTM", " REST STREAM", " SIZE", " TVFS", "211 End"}, false},
      {{"211-MLST", " MLSTX", " SIZE MLST", "211 MLST"}, false},
      {{"211 no features"}, false},
  };
  for (const auto& [reply, lists_mlst] : cases)
    EXPECT_EQ(ftp_lists_feature(reply, "MLST"), lists_mlst) << testing::PrintToString(reply);
}

TEST(FtpReplies, APassivePortNeedsSixBytesInBrackets) {
  // The last two numbers are the port, high byte first: 4 * 256 + 1 = 1025.
  EXPECT_EQ(ftp_parse_pasv_port("227 Entering (10,0,0,1,4,1)."), 1025);
  for (const char* reply : {"227 1,2,3,4,5,6", "227 (1,2,3,4,5)", "227 (1,2,3,4,256,1)", "227 (1,2,3,4,5,6"}) {
    EXPECT_FALSE(ftp_parse_pasv_port(reply)) << reply;
  }
}

TEST_F(FaultyFtp, ADownloadStartsAtItsOffsetWhateverHostTheServerNames) {
  const vfs_file_ptr file{vfs_open(vol_, "/f?offset=4", OS_FILE_READ)};
  char bytes[16] = {};
  // The file has ten bytes, so a start at 4 leaves 6, and the zeroed buffer terminates them.
  EXPECT_EQ(vfs_read(file.get(), bytes, sizeof bytes, VFS_CURRENT_OFFSET), 6);
  EXPECT_STREQ(bytes, "456789");
  EXPECT_TRUE(contains(server_.log(), "SIZE /f\nPASV\nREST 4\nRETR /f\n"));
}

TEST_F(FaultyFtp, ADownloadThatBreaksOffIsNotTheEndOfTheFile) {
  for (const char* path : {"/short", "/stalled", "/reset"}) {
    const vfs_file_ptr file{vfs_open2(vol_, path, PL_O_RDONLY, 0)};
    char bytes[16];
    // A short count or 0 would let the caller take a torn file for a whole one.
    EXPECT_EQ(vfs_read_raw(file.get(), bytes, sizeof bytes, 0), -1) << path;
    EXPECT_NE(vfs_get_errcode(vol_), VERR_OK) << path;
  }
}

TEST_F(FaultyFtp, AnUploadNeedsAGoodReplyAndTheFullSize) {
  const struct {
    const char* path;
    int error;
  } cases[] = {{"/new226", 0},         {"/new451", EIO},     {"/new552", ENOSPC},
               {"/new226 lossy", EIO}, {"/new226 early", 0}, {"/new226 early lossy", EIO}};
  for (const auto& [path, error] : cases) {
    const vfs_file_ptr file{vfs_open2(vol_, path, PL_O_WRONLY | PL_O_CREAT, 0644)};
    // Accepted bytes prove nothing yet. The verdict comes with vfs_finish, where even a good reply
    // gives EIO if the size is wrong.
    ASSERT_EQ(vfs_write(file.get(), "abc", 3, 0), 3);
    // The second finish must repeat the answer of the first, so that an error is not lost.
    for (int close = 0; close < 2; ++close)
      EXPECT_EQ(vfs_finish(file.get()) == 0 ? 0 : vfs_get_errno(vol_), error) << path;
  }
}

TEST_F(FaultyFtp, AFileThatTheServerWillNotDescribeIsNotEmptied) {
  for (const char* path : {"/hidden", "/hidden/new226"}) {
    EXPECT_EQ(vfs_open2(vol_, path, PL_O_WRONLY | PL_O_CREAT, 0644), nullptr) << path;
  }
  // STOR replaces what the file held, so the open has to fail before it is sent.
  EXPECT_FALSE(contains(server_.log(), "STOR"));
}

TEST(FtpVolume, CountsAsAliveWhileAnUploadHasTheOnlySession) {
  const temp_dir backing;
  const ftp_server server{ftp_software::proftpd, backing.path(), {.sessions = 1}};
  const vfs_volume_ptr volume = mount(server.url());
  const vfs_file_ptr file{vfs_open2(volume.get(), "/new", PL_O_WRONLY | PL_O_CREAT, 0644)};
  ASSERT_TRUE(file);
  os_volume_info info;
  // The upload occupies the one session allowed, so a probe that insisted on a login of its own
  // would fail.
  EXPECT_EQ(vfs_statfs(volume.get(), &info), 0);
}

TEST(FtpVolume, StaysAliveWhenIdlePastTheServersTimeOut) {
  for (const ftp_software software : {ftp_software::pyftpdlib, ftp_software::proftpd}) {
    const temp_dir backing;
    write_file(backing / "f", "text");
    const ftp_server server{software, backing.path(), {.idle_seconds = FTP_SHORT_IDLE_S}};
    const vfs_volume_ptr volume = mount(server.url());
    // Without this wait the calls below might still find the session open.
    ASSERT_TRUE(
        wait_until([&] { return contains(server.log(), "timed out") || contains(server.log(), "idle timeout"); }));
    // The heartbeat probes an idle volume so.
    os_volume_info info;
    EXPECT_EQ(vfs_statfs(volume.get(), &info), 0) << vfs_get_errstr(volume.get());
    char bytes[8] = {};
    EXPECT_EQ(vfs_read_raw(vfs_file_ptr{vfs_open2(volume.get(), "/f", PL_O_RDONLY, 0)}.get(), bytes, sizeof bytes, 0),
              4);
    EXPECT_STREQ(bytes, "text");
  }
}

TEST_F(FaultyFtp, ALateOrEndlessReplyNeverAnswersTheNextCommand) {
  for (const auto& [path, code] :
       {std::pair{"/late", VERR_TIMED_OUT}, {"/endless", VERR_NET_PROTOCOL}, {"/unbroken", VERR_NET_PROTOCOL}}) {
    EXPECT_EQ(vfs_stat(vol_, path, &status_), -1);
    EXPECT_EQ(vfs_get_errcode(vol_), code);
    // Were the old reply still waiting on the connection, it would be taken for the answer about
    // /f. The size of 10 shows that it is not.
    ASSERT_EQ(vfs_stat(vol_, "/f", &status_), 0);
    EXPECT_EQ(status_.size, 10);
  }
}

TEST_F(FaultyFtp, AListingIsWholeOrAnError) {
  const auto names_in = [&](const char* path) {
    const vfs_dir_ptr dir{vfs_opendir(vol_, path)};
    std::vector<std::string> names;
    while (const os_dirent* entry = dir ? vfs_readdir(dir.get()) : nullptr) names.emplace_back(entry->name);
    return names;
  };
  EXPECT_EQ(names_in("/"), (std::vector<std::string>{".", "..", "only listed"}));
  EXPECT_EQ(names_in("/slow"), (std::vector<std::string>{".", "..", "only listed", "part 0", "part 1"}));

  EXPECT_EQ(names_in("/longest"), (std::vector<std::string>{".", "..", "only listed", std::string(NAME_MAX, 'n')}));

  for (const char* path : {"/cut", "/garbled", "/slash", "/too long"}) {
    EXPECT_EQ(vfs_opendir(vol_, path), nullptr) << path;
  }
  // This is the error of the last path tried, /too long.
  EXPECT_EQ(vfs_get_errno(vol_), EIO);
  EXPECT_EQ(sv_of(vfs_get_errstr(vol_)).substr(0, 20), "invalid name [nnnnnn");
}

TEST_F(FaultyFtp, WithoutMlstTheStatusComesFromTheListing) {
  ASSERT_EQ(vfs_stat(vol_, "/only listed", &status_), 0);
  EXPECT_EQ(status_.size, 5000000000);
  EXPECT_EQ(status_.mode, S_IFREG | 0644U);
  EXPECT_EQ(vfs_stat(vol_, "/only imagined", &status_), -1);
  EXPECT_EQ(vfs_get_errno(vol_), ENOENT);
}

TEST_F(FaultyFtp, ANameCannotSmuggleACommand) {
  // A line end finishes an FTP command, so the rest of the path would run as a command of its own.
  for (const char* path : {"/a\r\nDELE b", "/a\nDELE b"}) {
    EXPECT_EQ(vfs_stat(vol_, path, &status_), -1);
    EXPECT_EQ(vfs_get_errno(vol_), EINVAL);
    EXPECT_EQ(vfs_setcwd(vol_, path), -1);
  }
  EXPECT_FALSE(contains(server_.log(), "DELE"));
}

TEST_F(FaultyFtp, AnswersTheWorkingDirectoryAndARefusedMkdirTruly) {
  char dir[16];
  ASSERT_EQ(vfs_getcwd(vol_, dir, sizeof dir), 0);
  EXPECT_STREQ(dir, "/a \"b\"");
  // The path needs seven bytes with its terminator, and a buffer of three gives an error instead
  // of a cut path.
  EXPECT_EQ(vfs_getcwd(vol_, dir, 3), -1);
  EXPECT_EQ(vfs_mkdir_default(vol_, "/new"), -1);
}

TEST_F(FaultyFtp, LogsInAnonymouslyWithoutAUserAndWithoutAPasswordWhenLetIn) {
  const struct {
    const char* user;
    const char* dialogue;
  } cases[] = {
      {"", "USER anonymous\nPASS zbue-ftp@example.com\nSYST\nFEAT\n"},
      {"trusted@", "USER trusted\nSYST\nFEAT\n"},
  };
  // SYST directly behind USER shows that no PASS was sent.
  for (const auto& [user, dialogue] : cases) {
    const vfs_volume_ptr volume = mount("ftp://" + std::string{user} + "127.0.0.1:" + std::to_string(server_.port()));
    char bytes[16] = {};
    EXPECT_EQ(vfs_read_raw(vfs_file_ptr{vfs_open2(volume.get(), "/f", PL_O_RDONLY, 0)}.get(), bytes, sizeof bytes, 0),
              10);
    EXPECT_STREQ(bytes, "0123456789");
    EXPECT_TRUE(contains(server_.log(), dialogue)) << user;
  }
}
