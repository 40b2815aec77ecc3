/*
 * Exercises the client configuration: where the ini file is found, which timeouts a URL receives,
 * how a session name turns into a real URL, and how sessions are stored. The search leaves its
 * mark on the whole process, in g_client_conf and in environment variables, so the fixture clears
 * the variables and works in a temporary directory. Tests that need a file there write it with
 * use(), which also runs the search.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "libpal/string/bounded.h"
#include "libzbcli/client_conf.h"
#include "libzbcli/session.h"
#include "support/believed.h"
#include "support/client_conf_state.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/process.h"
#include "support/tmpfs.h"

namespace {

class ClientConf : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"ZB_ENV_CONF_DIR", "ZB_CACHE", "ZB_PROXY_FILE"}) unsetenv(name);
  }

  void use(std::string_view text) {
    write_file(dir / "zb_client.ini", text);
    ASSERT_EQ(conf_find_dir(), 0);
  }

  const unchosen_client_conf unchosen;
  const temp_dir dir;
  const scoped_cwd inside{dir.path()};
};

// An error comes back as text too, so one comparison covers either outcome.
std::string resolved(const std::string& target) {
  char url[PL_MAX_URL];
  verr_info err{};
  return url_conf_2_real(target.c_str(), url, &err) == 0 ? url : std::string{"error: "} + verr_info_msg(&err);
}

}  // namespace

TEST_F(ClientConf, TheNamedDirectoryWinsOverTheWorkingOne) {
  const temp_dir named;
  write_file(named / "zb_client.ini", "[conf]\ncache_dir=\\var//cache\n");
  const scoped_env conf_dir{"ZB_ENV_CONF_DIR", named.path()};
  // Puts an empty rival into the working directory, which must lose to the named one.
  use("");
  EXPECT_EQ(g_client_conf, named / "zb_client.ini");
  EXPECT_EQ(getenv("ZB_PROXY_FILE"), named / "zb_proxy.ini");
  EXPECT_STREQ(getenv("ZB_CACHE"), "/var/cache");

  write_file(named / "zbdk-gui-user.ini", "");
  // Neither this path nor zb_client.ini wins, but the second file in the named directory.
  zb_conf_set_path("/ignored");
  EXPECT_EQ(g_client_conf, named / "zbdk-gui-user.ini");
}

TEST_F(ClientConf, WithoutAFileTheDefaultsHold) {
  EXPECT_EQ(conf_find_dir(), -1);
  EXPECT_EQ(zb_conf_get_int("read_timeout"), 15);
  char url[PL_MAX_URL] = "zbp://h";
  EXPECT_EQ(conf_url_timeouts(url), 0);
  EXPECT_STREQ(url, "zbp://h?connect_timeout=6&read_timeout=15&write_timeout=8");
  EXPECT_EQ(resolved("///nas"), "error: conf_load [] failed");
}

TEST_F(ClientConf, OneThatAnotherUserCouldHaveWrittenIsPassedOverWithTheReason) {
  const std::string file = dir / "zb_client.ini";
  for (const file_belief& row : FILE_BELIEFS) {
    const char* const why = row.why;
    // Each row needs a fresh start, or the file chosen for the row before could pass for this
    // one's choice.
    const unchosen_client_conf again;
    write_believed(file, "[session/nas]\nprot=loc\n", row);
    const output_capture log;
    conf_find_dir();
    EXPECT_EQ(g_client_conf == file, why == nullptr) << row.mode;
    EXPECT_EQ(resolved("///nas/x"), why == nullptr ? "/x" : "error: conf_load [] failed");
    // For a file that is read, even the bare phrase must be missing from the log. Otherwise the
    // whole sentence with its reason must be there.
    const std::string told = why != nullptr ? "[" + file + "] is not read: " + why + "\n" : "is not read";
    EXPECT_EQ(contains(log.text(), told), why != nullptr) << log.text();
  }
}

TEST_F(ClientConf, ATimeoutInTheUrlWinsOverTheFile) {
  use("[conf]\nread_timeout=20\n");
  EXPECT_EQ(zb_conf_set_int("write_timeout", 30), 0);
  char url[PL_MAX_URL] = "zbp://h?read_timeout=1";
  conf_url_timeouts(url);
  // The 1 in the URL beats the 20 in the file, while connect_timeout is left at its default of 6.
  EXPECT_STREQ(url, "zbp://h?read_timeout=1&connect_timeout=6&write_timeout=30");
}

TEST_F(ClientConf, ResolvesSessions) {
  use("[session/nas]\nprot=zbp\nip=host\nport=ZBP_DEF_PORT\nuser=me\n"
      "[session/tls]\nprot=zbp\nuse_ssl=1\nip=fe80__1\nport=99\nuser=me\npwd=p?w\nproxy=my proxy\n"
      "[session/odd]\nprot=zbp\nuse_ssl=256\nip=host\npwd=unused\n"
      "[session/astray]\nprot=zbp\nip=host\nuser=me\npwd=22/x\n"
      "[session/half]\nprot=zbp\nip=host\nuser=me\npwd=p@ss/x\n"
      "[session/mail]\nprot=zbp\nip=host\nuser=me@corp\npwd=p@ss\n"
      "[session/here]\nprot=loc\n[session/lan]\nprot=net\n[session/noip]\nprot=zbp\n[session/ftp]\nprot=ftp\n");
  // Written out, astray's me:22/x@host would read as host me with port 22, so it is refused. An @
  // alone is accepted, as in mail. In odd, 256 counts as set although its low byte is zero. The
  // last target is PL_MAX_URL - 2 characters long, but the 7 in front of its d's become 14 in the
  // URL, which makes PL_MAX_URL + 5, too many for the buffer.
  const struct {
    std::string target, url;
  } cases[] = {
      {"///nas/a@b?x=1", "zbp://me@host/a@b?x=1"},
      {"///nas?fuse_mount_point=/m", "zbp://me@host/?fuse_mount_point=/m"},
      {"\\\\\\tls\\d?x=1", "zbps://me:p?w@[fe80::1]:99/d?proxy=my%20proxy&x=1"},
      {"///odd", "zbps://host/"},
      {"///here/srv?x=1", "/srv?x=1"},
      {"///lan/d", "net://lan/d"},
      {" 'ftp://h\\d' ", "ftp://h/d"},
      {"///none/d", "error: 'none' does not exist"},
      {"///noip", "error: Failed to get ip"},
      {"///ftp", "error: Unsupported protocol [ftp]"},
      {"///astray", "error: The user or password of 'astray' cannot be written in a URL"},
      {"///half", "error: The user or password of 'half' cannot be written in a URL"},
      {"///mail", "zbp://me@corp:p@ss@host/"},
      {"///nas/" + std::string(PL_MAX_URL - 9, 'd'), std::string{"error: "} + verr2str(VERR_NAME_TOO_LONG)},
  };
  for (const auto& [target, url] : cases) EXPECT_EQ(resolved(target), url);
}

TEST_F(ClientConf, StoresRenamesListsAndDeletesASession) {
  use("");
  // Outer blanks, semicolons and hashes often have a meaning in ini files, so this password shows
  // whether a value comes back unchanged.
  const conf_client written{.prot = CONF_PROT_ZBP, .name = "a", .ip = "h", .user = "me", .pwd = " p;w# "};
  ASSERT_EQ(conf_client_set_info(nullptr, &written), 0);
  ASSERT_EQ(conf_client_copy_move("a", "b"), 0);
  EXPECT_EQ(conf_client_is_exist("a"), 0);

  conf_client read{};
  ASSERT_EQ(conf_client_get_info("b", &read, nullptr), 0);
  EXPECT_STREQ(read.pwd, written.pwd);

  std::string listed;
  const conf_walk_proc note = [](void* user, const char* name, conf_protocol prot) {
    *static_cast<std::string*>(user) += str_format("%s=%d ", name, prot);
  };
  EXPECT_EQ(conf_walk_item(note, &listed), 0);
  EXPECT_EQ(listed, "b=4 localhost=2 ");
  // Like localhost in the list above, network is there without having been stored.
  EXPECT_EQ(conf_client_is_exist("network"), 1);
  EXPECT_EQ(conf_client_del("b"), 0);
  EXPECT_EQ(conf_client_is_exist("b"), 0);
}

TEST_F(ClientConf, AFailedSaveIsReported) {
  const tmpfs_dir disk{"size=4k"};
  write_file(disk / "zb_client.ini", "[session/a]\nprot=loc\n");
  ASSERT_EQ(conf_try_dir(disk.path().c_str()), 0);
  const conf_client client{.prot = CONF_PROT_NET, .name = "n"};
  // The file already there takes up the tiny disk, so a save finds no room, and even a deletion
  // has to report that.
  EXPECT_EQ(conf_client_set_info(nullptr, &client), -1);
  EXPECT_EQ(zb_conf_set_int("read_timeout", 1), -1);
  EXPECT_EQ(conf_client_del("a"), -1);
}
