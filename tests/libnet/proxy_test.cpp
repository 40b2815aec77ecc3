#include "libnet/proxy.h"

#include <gtest/gtest.h>

#include "liblog/log2.h"
#include "libnet/tcp.h"
#include "libpal/os/thread.h"
#include "libpal/string/bounded.h"
#include "libpal/string/str_vector.h"
#include "libzbcli/client_conf.h"
#include "support/client_conf_state.h"
#include "support/connection.h"
#include "support/expect.h"
#include "support/proxies.h"
#include "support/scoped.h"
#include "support/scripted_peer.h"

namespace {

/// What a proxy expects, and what it then answers.
struct step {
  std::string request;
  std::string reply;
};

sock_cli_opt through(const std::string& proxy_url, int timeout_ms = TEST_DEADLINE_MS) {
  sock_cli_opt opt{.connect_timeout_ms = timeout_ms};
  EXPECT_EQ(conf_proxy_get(proxy_url.c_str(), nullptr, &opt.proxy, nullptr), 0) << proxy_url;
  return opt;
}

/// Asks for port 0x1234 of `host`. Answers the failure, or all that follows the handshake.
std::string connect_through(const sock_cli_opt& opt, const std::string& host) {
  test_conn conn;
  conn.read_timeout_ms = TEST_DEADLINE_MS;
  conn.handle.socket = sock_tcp_init(host.c_str(), 0x1234, &opt, &conn.error);
  return conn.handle.socket != 0 ? conn.read(100) : conn.failure();
}

/// `lead` is the proxy's URL up to its host.
std::string converse(const std::string& lead, const std::string& host, const std::vector<step>& steps) {
  const scripted_peer proxy{[&](peer_stream& client) {
    for (const auto& [request, reply] : steps) {
      EXPECT_EQ(to_hex(client.receive(request.size())), to_hex(request));
      client.send(reply);
    }
  }};
  return connect_through(through(lead + "127.0.0.1:" + std::to_string(proxy.port())), host);
}

step hex_step(std::string_view request, std::string_view reply) { return {from_hex(request), from_hex(reply)}; }

std::string proxy_failure(const std::string& query) {
  test_conn conn;
  EXPECT_FALSE(conn.open("tcp://127.0.0.1:1" + query));
  return conn.failure();
}

struct ProxyFile : testing::Test {
  ProxyFile() { zb_conf_set_path(dir.path().c_str()); }

  static proxy_info entry(int protocol, uint16_t port, const std::string& user = "", const std::string& password = "") {
    proxy_info info{.protocol = protocol, .host = "127.0.0.1", .port = port};
    str_safecopy(info.user, sizeof info.user, user.c_str());
    str_safecopy(info.password, sizeof info.password, password.c_str());
    return info;
  }

  const unchosen_client_conf unchosen;
  const temp_dir dir;
};

}  // namespace

TEST(RealProxy, CarriesDataIntactWithAndWithoutAPassword) {
  const scripted_peer target{&peer_stream::echo};
  for (const proxy_kind kind : {proxy_kind::http, proxy_kind::socks5}) {
    for (const char* user : {"", "alice"}) {
      const proxy_server proxy{kind, user, "sesame"};
      test_conn conn;
      ASSERT_TRUE(conn.open(target.url() + "?connect_timeout=60&proxy_url=" + proxy.url())) << proxy.url();
      EXPECT_TRUE(conn.carries_data_intact()) << proxy.url();
      EXPECT_TRUE(proxy.wait_for_target(target.port()));
    }
  }
}

TEST(RealProxy, TheEnvironmentsOneTakesEveryConnectionThatNamesNone) {
  const scripted_peer target{&peer_stream::echo};
  for (const proxy_kind kind : {proxy_kind::http, proxy_kind::socks5}) {
    const proxy_server proxy{kind, "alice", "sesame"};
    const scoped_env environments{"http_proxy", proxy.url()};
    test_conn conn;
    ASSERT_TRUE(conn.open(target.url() + "?connect_timeout=60")) << proxy.url();
    EXPECT_TRUE(conn.carries_data_intact()) << proxy.url();
    EXPECT_TRUE(proxy.wait_for_target(target.port()));
  }
}

TEST(RealProxy, RefusesAWrongPassword) {
  const proxy_server http{proxy_kind::http, "alice", "sesame"};
  const proxy_server socks{proxy_kind::socks5, "alice", "sesame"};
  const auto failure = [](const std::string& lead, const proxy_server& proxy) {
    return connect_through(through(lead + "127.0.0.1:" + std::to_string(proxy.port())), "127.0.0.1");
  };
  EXPECT_EQ(failure("http://alice:wrong@", http), "-1 proxy user or pwd error");
  EXPECT_EQ(failure("socks5://alice:wrong@", socks), "-2 Proxy password or user name error");
  EXPECT_EQ(failure("socks5://", socks), "-2 Proxy read return error");
}

TEST(HttpProxy, SendsConnectAndReadsJustTheHead) {
  EXPECT_EQ(converse("http://u:p@", "::1",
                     {{"CONNECT [::1]:4660 HTTP/1.1\r\nHost: [::1]:4660\r\nProxy-Authorization: Basic dTpw\r\n\r\n",
                       "HTTP/1.1 200\r\n\r\ndata"}}),
            "data");

  const struct {
    const char* reply;
    const char* outcome;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nA: b\n\nC: d\r\n\r\n\r\ndata", "\r\ndata"},
      {"HTTP/1.0 204 OK\r\n\ndata", "data"},
      {"HTTP/1.1 407 Who\r\n\r\n", "-1 proxy user or pwd error"},
      {"HTTP/1.1 502 Bad\r\n\r\n", "-1 proxy read return error"},
      {"HTTP/1.1 200 OK\r\nCut: ", "-1 proxy read return error"},
      {"%s%n", "-1 proxy recv len error"},
  };
  for (const auto& [reply, outcome] : cases) {
    EXPECT_EQ(converse("http://", "h", {{"CONNECT h:4660 HTTP/1.1\r\nHost: h:4660\r\n\r\n", reply}}), outcome) << reply;
  }
}

TEST(HttpProxy, CutsAnEndlessHeadOffBySizeAndByTime) {
  for (const bool slowly : {false, true}) {
    const scripted_peer proxy{[slowly](peer_stream& client) {
      client.send("HTTP/1.1 200 OK\r\n");
      while (client.send("A: b\r\n")) {
        if (slowly) os_sleep_ms(100);
      }
    }};
    EXPECT_EQ(connect_through(through(proxy.url("http"), slowly ? 1000 : 600000), "h"), "-1 proxy read return error");
  }
}

TEST(HttpProxy, RefusesALineEndInTheHost) {
  const scripted_peer proxy{[](peer_stream& client) { client.send("HTTP/1.1 200 OK\r\n\r\n"); }};
  for (const char* host : {"h\rX: y", "h\nX: y"}) {
    EXPECT_EQ(connect_through(through(proxy.url("http")), host), "-2 proxy target host invalid");
  }
}

TEST(Socks4Proxy, SpeaksBothForms) {
  const char* const request = "04 01 1234 0a010203 00";
  const struct {
    const char* lead;
    const char* host;
    std::vector<step> steps;
    const char* outcome;
  } cases[] = {
      {"socks4://ab:x@", "10.1.2.3", {hex_step("04 01 1234 0a010203 6162 00", "00 5a 0000 00000000 6f6b")}, "ok"},
      {"socks4://",
       "0xffffffff",
       {hex_step("04 01 1234 00000001 00 30786666666666666666 00", "00 5a 0000 00000000 6f6b")},
       "ok"},
      {"socks4://", "10.1.2.3", {hex_step(request, "00 5b 0000 00000000")}, "-1 proxy read return error"},
      {"socks4://", "10.1.2.3", {hex_step(request, "04 5a 0000 00000000")}, "-1 proxy read return error"},
      {"socks4://", "10.1.2.3", {hex_step(request, "00 5a 0000 000000")}, "-1 proxy read return error"},
      {"socks4://", "::1", {}, "-1 SOCK4 does not support IPv6"},
      {"socks4://", "", {}, "-2 addrinfo_addr  error"},
  };
  for (const auto& [lead, host, steps, outcome] : cases) EXPECT_EQ(converse(lead, host, steps), outcome) << host;
}

TEST(Socks5Proxy, SendsEachKindOfAddress) {
  const char* const granted = "05 00 00 01 00000000 0000 6f6b";
  EXPECT_EQ(converse("socks5://ab:c@", "10.1.2.3",
                     {hex_step("05 02 00 02", "05 02"), hex_step("01 02 6162 01 63", "01 00"),
                      hex_step("05 01 00 01 0a010203 1234", granted)}),
            "ok");
  EXPECT_EQ(converse("socks5://ab:c@", "1::2",
                     {hex_step("05 02 00 02", "05 00"),
                      hex_step("05 01 00 04 0001 0000 0000 0000 0000 0000 0000 0002 1234", granted)}),
            "ok");
  EXPECT_EQ(converse("socks5://", std::string(256, 'h'), {}), "-2 SOCKS5 host name is too long");
  EXPECT_EQ(converse("socks5://u:" + std::string(256, 'p') + "@", "h", {hex_step("05 02 00 02", "05 02")}),
            "-2 SOCKS5 password is too long");
}

TEST(Socks5Proxy, UnderstandsEachReply) {
  for (const char* choice : {"05 ff", "05 02", "04 00", "05"}) {
    EXPECT_EQ(converse("socks5://", "h", {hex_step("05 01 00", choice)}), "-2 Proxy read return error") << choice;
  }
  const struct {
    std::string reply;
    std::string outcome;
  } cases[] = {
      {"05 00 00 04" + std::string(36, '0') + "6f6b", "ok"},
      {"05 00 00 03 ff" + std::string(514, '0') + "6f6b", "ok"},
      {"05 00 00 09 6f6b", "ok"},
      {"05 00 00 01 0000", "-1 SOCKS5 reply cut short in its bound address"},
      {"05 00 00 03 05 6162", "-1 SOCKS5 reply cut short in its bound address"},
      {"05 00", "-1 General SOCKS server failure!"},
      {"05 05 00 01", "-1 Connection refused!"},
      {"05 08 00 01", "-1 Address type not supported!"},
      {"05 09 00 01", "-1 proxy unkown error: 9"},
      {"04 00 00 01", "-1 proxy unkown error: 0"},
  };
  for (const auto& [reply, outcome] : cases) {
    EXPECT_EQ(converse("socks5://", "h", {hex_step("05 01 00", "05 00"), hex_step("05 01 00 03 01 68 1234", reply)}),
              outcome)
        << reply;
  }
}

TEST(Proxy, ASilentOneIsLeftAfterTheTimeOutOrACancel) {
  const scripted_peer proxy{&peer_stream::wait_for_close};
  const size_t before = open_descriptor_count();
  EXPECT_EQ(connect_through(through(proxy.url("http"), 300), "h"), "-1 proxy recv len error");
  EXPECT_EQ(connect_through(through(proxy.url("socks4"), 300), "10.1.2.3"), "-1 proxy read return error");

  int calls = 0;
  const net_cancel cancel{.callback = [](void* count, int) { return ++*static_cast<int*>(count) > 2; }, .user = &calls};
  sock_cli_opt opt = through(proxy.url("socks5"), 600000);
  opt.cancel = &cancel;
  EXPECT_EQ(connect_through(opt, "h"), "-2 Proxy read return error");
  EXPECT_TRUE(wait_until([&] { return open_descriptor_count() == before; }));
}

TEST(ProxyChoice, ABadSettingIsAnErrorAndNeverADirectConnection) {
  const scoped_env no_file{"ZB_PROXY_FILE", nullptr};
  EXPECT_EQ(proxy_failure("?proxy=office"), "-2 %ZB_ENV_PROXY_FILE% Is NULL");
  EXPECT_EQ(proxy_failure("?proxy=" + std::string(256, 'n')), "-2 proxy is too long");
  EXPECT_EQ(proxy_failure("?proxy_url=http://h:1/" + std::string(256, 'n')), "-2 proxy_url is too long");
  EXPECT_EQ(proxy_failure("?proxy_url=HTTP://h:1"), "-2 proxy protocol [HTTP] Unsupported\n");
  EXPECT_EQ(proxy_failure("?proxy_url=http://:1"), "-2 proxy ip is empty");
  const scoped_env portless{"http_proxy", "http://h"};
  EXPECT_EQ(proxy_failure(""), "-2 proxy port is empty");
}

TEST_F(ProxyFile, AUrlWinsOverANameAndANameOverTheEnvironment) {
  const proxy_info named = entry(PROXY_SOCKS4, 2);
  ASSERT_EQ(conf_proxy_save(g_proxy_file, "office", &named), 0);
  setenv("http_proxy", "socks5://h:3", 1);
  const auto chosen_port = [](const char* url, const char* name) {
    proxy_info info{};
    return conf_proxy_get(url, name, &info, nullptr) >= 0 ? info.port : -1;
  };
  EXPECT_EQ(chosen_port("http://h:1", "office"), 1);
  EXPECT_EQ(chosen_port("", "office"), 2);
  EXPECT_EQ(chosen_port("", nullptr), 3);
  setenv("http_proxy", "", 1);
  EXPECT_EQ(chosen_port(nullptr, nullptr), 0);
}

TEST_F(ProxyFile, KeepsEntriesWithThePasswordInHexadecimal) {
  const proxy_info first = entry(PROXY_HTTP, 1, "ann", "a;b");
  const proxy_info second = entry(PROXY_SOCKS5, 2, "bob");
  const proxy_info too_long = entry(PROXY_HTTP, 3, "cy", std::string(128, 'p'));
  EXPECT_EQ(conf_proxy_list(), nullptr);
  EXPECT_EQ(conf_proxy_rename_save("", "first", &first), 0);
  EXPECT_EQ(conf_proxy_save(g_proxy_file, "old", &first), 0);
  EXPECT_EQ(conf_proxy_rename_save("old", "second", &second), 0);
  EXPECT_EQ(conf_proxy_save(g_proxy_file, "third", &too_long), -1);
  EXPECT_TRUE(contains(read_file(g_proxy_file), "613b62"));

  std::vector<std::string> listed;
  for (size_t index = 0; index < 4; ++index) {
    char name[PROXY_NAME_SIZE];
    char url[PL_MAX_URL] = "";
    EXPECT_EQ(conf_proxy_url_at(index, name, url), 0);
    listed.push_back(str_format("%s %s", name, url));
  }
  EXPECT_EQ(listed,
            (std::vector<std::string>{" ", "first http://ann:a;b@127.0.0.1:1", "second socks5://127.0.0.1:2", " "}));
}

TEST_F(ProxyFile, ADamagedEntrySaysWhatIsWrong) {
  EXPECT_EQ(proxy_failure("?proxy=a"), str_format("-2 conf_load [%s] failed", g_proxy_file));
  write_file(g_proxy_file, "[a]\nproto=ftp\n[b]\nproto=http\nip=h\nport=1\npwd=sesame\n[c]\nproto=http\nip=h\n");
  EXPECT_EQ(proxy_failure("?proxy=a"), "-2 proxy protocol [ftp] Unsupported\n");
  EXPECT_EQ(proxy_failure("?proxy=b"), "-2 proxy pwd [***] invalid");
  EXPECT_EQ(proxy_failure("?proxy=c"), "-2 proxy port is empty");
  EXPECT_EQ(proxy_failure("?proxy=d"), "-2 proxy name [d] does not exist");
}

TEST_F(ProxyFile, NoSecretReachesTheLogOrAnErrorText) {
  const scripted_peer proxy{[](peer_stream& client) { client.receive_through("\r\n\r\n"); }};
  const proxy_info named = entry(PROXY_HTTP, proxy.port(), "ab", "sesame");
  ASSERT_EQ(conf_proxy_save(g_proxy_file, "office", &named), 0);
  const std::string url = "http://ab:sesame@127.0.0.1:" + std::to_string(proxy.port());

  const log_restored restored;
  log2_set_level(nullptr, LOG2_VERB);
  const output_capture log;
  std::string said = proxy_failure("?proxy=office") + proxy_failure("?proxy_url=" + url) +
                     proxy_failure("?proxy_url=http://ab:sesame@h:99999") + proxy_failure("?proxy=" + url) +
                     proxy_failure(":sesame@h:99999");
  for (const std::string& value : {url, url + "9999", url.substr(7)}) {
    setenv("http_proxy", value.c_str(), 1);
    said += proxy_failure("");
  }
  said += log.text();
  for (const char* line :
       {"use proxy=office", "use http_proxy=", "Basic ***", "tcp_connect", "env url", "syntax error"}) {
    EXPECT_TRUE(contains(said, line));
  }
  for (const char* secret : {"sesame", "YWI6c2VzYW1l"}) EXPECT_FALSE(contains(said, secret)) << said;
}
