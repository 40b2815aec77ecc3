// The core of a mount's work over every way of reaching a zbsd server, and the refusals on the way there.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "support/expect.h"
#include "support/mount.h"
#include "support/proxies.h"
#include "support/standin.h"
#include "support/zbsd_relay.h"

namespace {

using namespace std::chrono_literals;
using arguments = std::vector<std::string>;

struct remote_setup {
  const char* name;
  arguments server_options;
  std::string query;
  std::optional<proxy_kind> proxy;
  bool by_session;
};

const remote_setup SETUPS[] = {
    {.name = "key_login", .server_options = {"--login", "key"}},
    {.name = "no_codec", .query = "&pack=none"},
    {.name = "version_1_5_2", .server_options = {"--version", "1.5.2"}},
    {.name = "version_1_6_3", .server_options = {"--version", "1.6.3"}},
    {.name = "version_1_8_2", .server_options = {"--version", "1.8.2"}},
    {.name = "windows", .server_options = {"--platform", "windows"}},
    {.name = "http_proxy", .proxy = proxy_kind::http},
    {.name = "socks5_proxy", .proxy = proxy_kind::socks5},
    {.name = "session_name", .by_session = true},
};

struct RemoteSetup : testing::TestWithParam<remote_setup> {};
INSTANTIATE_TEST_SUITE_P(With, RemoteSetup, testing::ValuesIn(SETUPS),
                         [](const testing::TestParamInfo<remote_setup>& row) { return row.param.name; });

/// Makes and changes a tree, and prints what can be seen of it, failures included.
std::string work_in(const std::string& dir, const temp_dir& source) {
  return run_shell("cd " + dir + " && cp -r " + source.path() + R"sh( copy && cd copy && exec 2>&1
      cat noise text > both && dd if=text of=both bs=1000 seek=7 count=3 conv=notrunc status=none
      echo one >> log && echo two >> log && truncate -s 100000 noise && mkdir -p a/b && mv text a/b && ln -s a/b link
      ln log hard && chmod 640 log && chown 12:34 log && touch -d @1000000000 log && seq 300 | xargs touch && rm 1*
      rmdir a; cat none; stat -c '%n %Y' log; find . -printf '%p %y %m %U:%G %l\n' | sort
      tar -Scf - both | tar -xOf - | md5sum; find . -type f -exec md5sum {} + | sort)sh")
      .output;
}

TEST_P(RemoteSetup, BehavesAsANativeDirectory) {
  const remote_setup& setup = GetParam();
  const temp_dir root, native, source, conf;
  write_file(source / "noise", random_bytes((2 << 20) + 5));
  write_file(source / "text", std::string(3 << 20, 't'));
  standin_server server{root.path(), setup.server_options};

  std::optional<proxy_server> proxy;
  std::string query = "options=rw" + setup.query;
  if (setup.proxy) query += "&proxy_url=" + proxy.emplace(*setup.proxy).url();
  write_file(conf / "zb_client.ini", "[session/nas]\nprot=zbp\nip=127.0.0.1\nport=" + std::to_string(server.port()) +
                                         "\nuser=" + standin_server::USER + "\npwd=" + standin_server::PASSWORD + '\n');
  const live_mount mount{setup.by_session ? "///nas/" : server.url(), query, {}, {"ZB_ENV_CONF_DIR=" + conf.path()}};

  const std::string expected = work_in(native.path(), source);
  ASSERT_TRUE(contains(expected, "./hard f 640 12:34"));
  EXPECT_EQ(work_in(mount.path(), source), expected);
  EXPECT_TRUE(shell_succeeds("diff -r " + native.path() + ' ' + root.path()));
  EXPECT_TRUE(!proxy || proxy->wait_for_target(server.port()));
}

TEST(RemoteMount, AWrongPasswordGivesTheServersMessageAndAFailureStatus) {
  const temp_dir root;
  const mount_point dir;
  for (const char* login : {"password", "key"}) {
    standin_server server{root.path(), {"--login", login}};
    const std::string url = "zbp://alice:not-the-one@127.0.0.1:" + std::to_string(server.port()) + '/';
    const run_result run = run_program({ZBUE_PROGRAM, "-u", url, "-m", dir.path(), "-l", "verb"});
    EXPECT_NE(run.status, 0) << login;
    EXPECT_TRUE(contains(run.output, "Wrong user or password"));
    EXPECT_FALSE(contains(run.output, "not-the-one"));
    EXPECT_FALSE(is_mounted(dir.path()));
  }
}

TEST(RemoteMount, APlainUrlAtATlsPortSaysToUseZbps) {
  const temp_dir root;
  const mount_point dir;
  standin_server server{root.path(), {}, true};
  const std::string url = "zbp" + server.url().substr(std::string_view{"zbps"}.size());
  const run_result run = run_program({ZBUE_PROGRAM, "-q", "-u", url, "-m", dir.path()});
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(contains(run.output, "if it speaks TLS, connect with zbps://")) << run.output;
  EXPECT_FALSE(is_mounted(dir.path()));
}

TEST(RemoteMount, TheLogLineOfAMountThroughAProxyHidesThePasswordsAndKeepsEveryKey) {
  const temp_dir root;
  standin_server server{root.path()};
  const proxy_server proxy{proxy_kind::socks5};
  live_mount mount{server.url() + "?proxy_url=" + proxy.url(), "options=ro", {"-l", "dbg"}};
  const std::string log = mount.process().output();
  EXPECT_TRUE(contains(log, "/?proxy_url=***&fuse_mount_point=" + mount.path() + "&options=ro")) << log;
  EXPECT_FALSE(contains(log, standin_server::PASSWORD));
}

TEST(RemoteMount, AReadOnlyServerIsMountedReadOnly) {
  const temp_dir root;
  standin_server server{root.path(), {"--read-only"}};
  const live_mount mount{server.url()};
  EXPECT_EQ(errno_of(access(mount.path().c_str(), W_OK)), EROFS);
}

TEST(RemoteMount, ATabInANameNeverReachesAnotherFileNorAListingThatPassesAsWhole) {
  const temp_dir root;
  write_file(root / "victim", "");
  write_file(root / "victim\t511", "");
  ASSERT_EQ(chmod((root / "victim").c_str(), 0600), 0);
  standin_server server{root.path()};
  const live_mount mount{server.url()};

  EXPECT_EQ(errno_of(chmod((mount / "victim\t511").c_str(), 0644)), EINVAL);
  EXPECT_EQ(errno_of(open((mount / "line\nfeed").c_str(), O_WRONLY | O_CREAT, 0644)), EINVAL);
  EXPECT_EQ(std::filesystem::status(root / "victim").permissions(), std::filesystem::perms{0600});

  EXPECT_FALSE(shell_succeeds("ls " + mount.path()));
  EXPECT_EQ(errno_of(unlink((mount / "victim\t511").c_str())), 0);
  EXPECT_EQ(list_names(mount.path()), std::set<std::string>{"victim"});
}

TEST(RemoteMount, ASequentialCopyCostsAboutOneRequestForEachBlock) {
  constexpr size_t BLOCK = 0x10000;  // What a round trip of 2 to 100 ms gives.
  constexpr size_t BLOCKS = 64;
  constexpr size_t OVERHEAD = 20;
  const temp_dir root, local;
  write_file(local / "file", random_bytes(BLOCKS * BLOCK));
  write_file(root / "old", "");
  write_file(root / "there", read_file(local / "file"));
  standin_server server{root.path()};
  zbsd_relay relay{server.port(), 2ms};
  const live_mount mount{server.url(relay.port())};

  // In pieces of 4 KiB, before each of which the kernel asks for the file's capabilities.
  relay.reset_counts();
  ASSERT_TRUE(shell_succeeds("dd bs=4k conv=notrunc if=" + local / "file" + " of=" + mount / "old"));
  EXPECT_EQ(relay.count(wire::PWRITE_KIND), BLOCKS);
  EXPECT_LE(relay.count(), BLOCKS + OVERHEAD);

  relay.reset_counts();
  ASSERT_TRUE(shell_succeeds("cp " + mount / "there" + ' ' + local / "back"));
  EXPECT_GE(relay.count(wire::PREAD_KIND), BLOCKS);
  EXPECT_LE(relay.count(), BLOCKS + OVERHEAD);
  EXPECT_TRUE(shell_succeeds("cmp " + local / "back" + ' ' + root / "old"));
}

}  // namespace
