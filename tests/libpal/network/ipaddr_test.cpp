#include "libpal/network/ipaddr.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/un.h>

#include <string>

#include "libpal/network/sockaddr.h"
#include "support/files.h"

namespace {

os_ipaddr address(const char* text, uint16_t port = 0, os_ipaddr_kind kind = OS_IPADDR_NONE) {
  os_ipaddr addr{};
  EXPECT_TRUE(os_ipaddr_set(&addr, text, port, kind)) << text;
  return addr;
}

std::string printed(const os_ipaddr& addr, decltype(os_ipaddr_cstr)* print = os_ipaddr_cstr) {
  char text[OS_UNIXADDR_CSTR_MAXN];
  return print(&addr, text, sizeof text);
}

}  // namespace

TEST(IpAddr, ParsesAndPrintsBothFamilies) {
  const struct {
    const char* text;
    const char* full;
  } cases[] = {
      {"192.168.1.255", "192.168.1.255:80"},
      {"1..2.010", "1.0.2.10:80"},
      {"::", "[0000:0000:0000:0000:0000:0000:0000:0000]:80"},
      {"1::", "[0001:0000:0000:0000:0000:0000:0000:0000]:80"},
      {"::3:4:5:6:7:8", "[0000:0000:0003:0004:0005:0006:0007:0008]:80"},
      {"1::3:4:5:6:aB:FFFF", "[0001:0000:0003:0004:0005:0006:00ab:ffff]:80"},
      {"1:2:3:4:5:6:7:8%9", "[0001:0002:0003:0004:0005:0006:0007:0008]:80"},
      {"fe80::1%4294967295", "[fe80:0000:0000:0000:0000:0000:0000:0001%4294967295]:80"},
      {"ff12::1%eth0", "[ff12:0000:0000:0000:0000:0000:0000:0001%0]:80"},
      {"::FFFF:10.1.2.3", "[0000:0000:0000:0000:0000:ffff:0a01:0203]:80"},
      {"::10.1.2.3", "[0000:0000:0000:0000:0000:0000:0a01:0203]:80"},
      {nullptr, "0.0.0.0:0"},
  };
  for (const auto& [text, full] : cases) EXPECT_EQ(printed(address(text, 80)), full);
  EXPECT_EQ(printed(address("10.0.0.1", 80), os_ipaddr_cstr_noport), "10.0.0.1");
  EXPECT_EQ(printed(address(nullptr, 80, OS_IPADDR_IPV6), os_ipaddr_ip_cstr), "::");
  EXPECT_EQ(printed(address("/run/x", 80, OS_IPADDR_UNIX)), "/run/x");

  char small[OS_IPADDR_CSTR_MAXN - 1];
  const os_ipaddr addr = address("1.2.3.4");
  EXPECT_EQ(os_ipaddr_cstr(&addr, small, sizeof small), nullptr);
}

TEST(IpAddr, AnInvalidTextLeavesTheRecordAlone) {
  os_ipaddr addr = address("9.9.9.9", 9);
  for (const char* text : {"",
                           "256.1.1.1",
                           "1.2.3",
                           "1.2.3.4.5",
                           "1.2.3.x",
                           "1.2.3.4294967297",
                           "1:2:3:4:5::6:7:8",
                           "1::2::3",
                           ":::",
                           ":1::2",
                           "1::2:",
                           "::2:3:4:5:6:7:8",
                           "1:2:3:4:5:6:7::",
                           "1:2:3:4:5:6:7",
                           "1:2:3:4:5:6:7:8:9",
                           "1:2:3:4:5:6:7:",
                           "10000::",
                           "::-1",
                           "fe80::1%",
                           "::1 ",
                           "1::1.2.3.4"}) {
    EXPECT_FALSE(os_ipaddr_ip_cstr_set(&addr, text, OS_IPADDR_NONE)) << text;
  }
  EXPECT_FALSE(os_ipaddr_ip_cstr_set(&addr, "::1", OS_IPADDR_IPV4));
  EXPECT_FALSE(os_ipaddr_ip_cstr_set(&addr, "1.2.3.4", OS_IPADDR_IPV6));
  EXPECT_FALSE(os_ipaddr_unix_set_cstr(&addr, std::string(108, 'p').c_str()));
  EXPECT_FALSE(os_ipaddr_bin_set(&addr, "12345", 5, OS_IPADDR_IPV4));
  EXPECT_EQ(printed(addr), "9.9.9.9:9");
}

TEST(IpAddr, Classifies) {
  const struct {
    bool (*test)(const os_ipv6*);
    const char* yes;
    const char* no;
  } cases[] = {
      {os_ipv6_is_any, "::", "::1"},
      {os_ipv6_is_loopback, "::1", "1::1"},
      {os_ipv6_is_linklocal, "febf::", "fec0::"},
      {os_ipv6_is_sitelocal, "feff::", "fe80::"},
      {os_ipv6_is_multicast, "ff05::", "feff::"},
      {os_ipv6_is_mc_linklocal, "ff32::", "ff05::"},
  };
  for (const auto& [test, yes, no] : cases) {
    const os_ipaddr inside = address(yes);
    const os_ipaddr outside = address(no);
    EXPECT_TRUE(test(&inside.ipv6) && !test(&outside.ipv6)) << yes;
  }
  const os_ipaddr loopback = address("127.0.0.1");
  const os_ipaddr neighbour = address("127.0.0.2");
  EXPECT_TRUE(os_ipaddr_ip_is_loopback(&loopback) && !os_ipaddr_ip_is_loopback(&neighbour));
  EXPECT_EQ(os_ipv4_same_subnet("10.0.1.1", "255.255.254.0", "10.0.0.9"), 1);
  EXPECT_EQ(os_ipv4_same_subnet("10.0.2.1", "255.255.254.0", "10.0.0.9"), 0);
  EXPECT_EQ(os_ipv4_same_subnet("10.0.2.1", "24", "10.0.0.9"), -1);
}

TEST(IpAddr, ComparesAcrossFamiliesAndScopes) {
  const struct {
    const char* left;
    const char* right;
    bool equal;
  } cases[] = {
      {"10.1.2.3", "::ffff:10.1.2.3", true}, {"10.1.2.3", "::10.1.2.3", false}, {"10.1.2.3", "10.1.2.4", false},
      {"fe80::1%1", "fe80::1%2", false},     {"2001::1%1", "2001::1%2", true},  {nullptr, nullptr, true},
      {nullptr, "0.0.0.0", false},
  };
  for (const auto& [left, right, equal] : cases) {
    const os_ipaddr a = address(left, 1);
    const os_ipaddr b = address(right, 2);
    EXPECT_EQ(os_ipaddr_ip_is_equal(&a, &b), equal) << printed(a) << printed(b);
    EXPECT_EQ(os_ipaddr_ip_is_equal(&b, &a), equal) << printed(a) << printed(b);
    EXPECT_FALSE(os_ipaddr_is_equal(&a, &b));
  }
}

TEST(IpAddr, ConvertsInPlaceThroughTheMappedForm) {
  os_ipaddr addr = address("10.1.2.3", 7);
  ASSERT_NE(os_ipaddr_ipv6(&addr), nullptr);
  EXPECT_EQ(printed(addr), "[0000:0000:0000:0000:0000:ffff:0a01:0203]:7");
  ASSERT_NE(os_ipaddr_ipv4(&addr), nullptr);
  EXPECT_EQ(printed(addr), "10.1.2.3:7");
  addr = address("::1");
  EXPECT_EQ(os_ipaddr_ipv4(&addr), nullptr);
}

TEST(SockAddr, ReachesTheKernelInNetworkOrderAndComesBack) {
  sockaddr_storage saddr;
  os_ipaddr addr = address("1.2.3.4", 0x1234);
  ASSERT_EQ(os_sockaddr_load(&saddr, &addr), 16U);
  EXPECT_EQ(to_hex({reinterpret_cast<char*>(&saddr) + 2, 6}), "123401020304");

  for (const auto& [text, scope] : {std::pair{"fe80::1%3", 3U}, {"2001::1%3", 0U}}) {
    addr = address(text, 22);
    ASSERT_EQ(os_sockaddr_load(&saddr, &addr), 28U);
    ASSERT_EQ(os_sockaddr_save(&addr, &saddr), 28U);
    EXPECT_EQ(addr.ipv6.scope_id, scope);
    EXPECT_EQ(addr.port, 22);
  }

  addr = address(std::string(106, 'n').c_str(), 0, OS_IPADDR_UNIX);
  addr.unixaddr.abstract = true;
  ASSERT_EQ(os_sockaddr_load(&saddr, &addr), 110U);
  EXPECT_EQ(reinterpret_cast<sockaddr_un*>(&saddr)->sun_path[0], '\0');
  os_ipaddr back{};
  ASSERT_EQ(os_sockaddr_save(&back, &saddr), 110U);
  EXPECT_TRUE(back.unixaddr.abstract && os_ipaddr_is_equal(&back, &addr));
  addr.unixaddr.path[106] = 'n';
  EXPECT_EQ(os_sockaddr_load(&saddr, &addr), 0U);
}

TEST(SockAddr, ResolvesWithinTheFamilyAndKeepsThePort) {
  os_ipaddr addr = address(nullptr, 99, OS_IPADDR_IPV4);
  EXPECT_FALSE(os_addrinfo_addr("::1", &addr));
  ASSERT_TRUE(os_addrinfo_addr("localhost", &addr));
  EXPECT_EQ(printed(addr), "127.0.0.1:99");
  char name[256];
  EXPECT_NE(os_addrinfo_name(&addr, name, sizeof name), nullptr);
}
