#include "libpal/string/url.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "libpal/memory/alloc.h"
#include "libpal/string/bounded.h"
#include "libpal/string/str_map.h"
#include "libpal/string/url_query.h"
#include "support/expect.h"
#include "support/process.h"

namespace {

std::string parts_of(const char* text) {
  const parsed_url url{text};
  return str_format("%s%s|%s|%s|%s|%d|%s|%s|%s", url.valid ? "" : "invalid ", url.protocol, url.user, url.passwd,
                    url.host, url.port, url.path, url.query, url.hash);
}

struct url_buffer {
  explicit url_buffer(const std::string& initial = "") { str_safecopy(text, sizeof text, initial.c_str()); }
  char text[PL_MAX_URL];
};

struct text_case {
  const char* text;
  const char* expected;
};

}  // namespace

TEST(Url, SplitsIntoParts) {
  const text_case cases[] = {
      {"zbp://u:p@host:6688/dir/f?a=1&b=2#x", "zbp|u|p|host|6688|/dir/f|a=1&b=2|x"},
      {"zbps://[fe80::1]:6686", "zbps|||fe80::1|6686|/||"},
      {"///sess/dir?x=1", "name|||sess|0|/dir|x=1|"},
      {" '\"C:\\data\"' ", "file||||0|C:/data||"},
      {"/mnt/a#b?ro=1", "file||||0|/mnt/a#b|ro=1|"},
      {"file:///srv/a@b", "file||||0|/srv/a@b||"},
      {"/srv?proxy_url=http://p:1", "file||||0|/srv|proxy_url=http://p:1|"},
      {"ftp://h/p#frag", "ftp|||h|0|/p||"},
      {"ftp://h? ?q#frag", "ftp|||h|0|/|q|frag"},
      {"zbp://host:abc/x", "zbp|||host|0|abc/x||"},
      {"zbp://h:65535", "zbp|||h|65535|/||"},
      {"zbp://h:65536", "invalid ||||0|||"},
      {nullptr, "invalid ||||0|||"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parts_of(text), expected);
}

TEST(Url, AnAtSignEndsOnlyWhatReadsAsAUser) {
  const text_case cases[] = {
      {"zbp://h/a@b", "zbp|||h|0|/a@b||"},
      {"zbp://h:6688/a@b", "zbp|||h|6688|/a@b||"},
      {"zbp://[::1]/a@b", "zbp|||::1|0|/a@b||"},
      {"zbp://h?mail=a@b", "zbp|||h|0|/|mail=a@b|"},
      {"zbp://h:1?proxy_url=http://u:p@x", "zbp|||h|1|/|proxy_url=http://u:p@x|"},
      {"zbp://u:p@h/a@b", "zbp|u|p|h|0|/a@b||"},
      {"zbp://me@corp:p@ss@h/x", "zbp|me@corp|p@ss|h|0|/x||"},
      {"zbp://u:p/w?d@h/x", "zbp|u|p/w?d|h|0|/x||"},
      {"zbp://u:1234@h", "zbp|u|1234|h|0|/||"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parts_of(text), expected);
}

TEST(Url, ALongTextParsesWholeOrNotAtAll) {
  const output_capture log;
  for (size_t len = PL_MAX_URL - 16; len <= PL_MAX_URL; ++len) {
    const std::string path = '/' + std::string(len - 1, 'p');
    const parsed_url url{path.c_str()};
    EXPECT_EQ(url.valid, len + sizeof "file" < PL_MAX_URL) << len;
    EXPECT_EQ(url.path, url.valid ? path : "");
  }
  EXPECT_EQ(url_get_type(("zbp://u:hunter2@h/" + std::string(PL_MAX_URL, 'p')).c_str()), URL_TYPE_UNKNOWN);
  EXPECT_FALSE(contains(log.text(), "hunter2"));
}

TEST(Url, PrintsWhatItParsed) {
  url_buffer out;
  for (const char* text : {"zbp://u:p@h:1/d?a=1#x", "zbps://u@[fe80::1]:6686/", "file:///srv"}) {
    const parsed_url url{text};
    EXPECT_STREQ(url_fmt(&url, out.text), text);
  }
  const char* const secret = "zbp://me:pw@nas:1/d?key=k&alg=a&pack=lz4#x";
  EXPECT_STREQ(url_safe_hide_fmt(secret, out.text), "zbp://user:pwd@host:port/d?key=***&alg=***&pack=lz4#hash");
  EXPECT_STREQ(url_hide_keys_fmt(secret, out.text), "zbp://me@nas:1/d?key=_&alg=_&pack=lz4#x");
  // Found by fuzzing: a query reader takes the key behind the '#' too.
  EXPECT_STREQ(url_hide_keys_fmt("tcp://a:1?p=1#x?key=SECRET&b=2", out.text), "tcp://a:1/?p=1#x?key=***&b=2");
  EXPECT_STREQ(url_safe_hide_fmt("///s/d", out.text), "///host/d");
  EXPECT_STREQ(url_safe_hide_fmt("zbp://h:70000", out.text), "url parser error");
}

TEST(Url, MasksSecretsAndNothingElse) {
  const text_case cases[] = {
      {"zbp://u:secret@h:6688/d?options=rw", "zbp://u:***@h:6688/d?options=rw"},
      {"zbp://u:se@c/ret@h/d", "zbp://u:***@h/d"},
      {"zbp://u:s/e?c=ret@h?fuse_mount_point=/m@n", "zbp://u:***@h?fuse_mount_point=/m@n"},
      {"zbp://u:12/secret@h", "zbp://u:***@h"},
      {"zbp://u:secret/d", "zbp://u:***/d"},
      {"zbp:/u:secret@h:99999", "zbp:***@h:99999"},
      {"///u:secret@s/d", "///u:***@s/d"},
      {"'///u:se://cret@s/d'", "'///u:***@s/d'"},
      {R"(\\\u:se://cret@s)", R"(\\\u:***@s)"},
      {"zbp://h?proxy_url=http://u:secret@p:1&KEY =k=&monkey=1", "zbp://h?proxy_url=***&KEY =***&monkey=1"},
      {"zbp://u:pw@h/?proxy_url=socks5://127.0.0.1:1080&fuse_mount_point=/mnt&run_daemon=1",
       "zbp://u:***@h/?proxy_url=***&fuse_mount_point=/mnt&run_daemon=1"},
      {"zbp://h/?via=http://p:1080&fuse_mount_point=/mnt", "zbp://h/?via=http://p:1080&fuse_mount_point=/mnt"},
      {"zbp://h/?via=http://u:secret@p&debug=1", "zbp://h/?via=http://u:***@p&debug=1"},
      {"pwd=secret&via=http://u:secret@p", "pwd=***&via=http://u:***@p"},
      {"/bin/zbue -u ftp://u:secret@h -r key=secret", "/bin/zbue -u ftp://u:***@h -r key=***"},
      {"zbps://u@[::1]:6686/d", "zbps://u@[::1]:6686/d"},
      {"/srv/a:b/c@d?debug=1", "/srv/a:b/c@d?debug=1"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(url_masked(text), expected);
}

TEST(Url, OverwritesSecretsInPlaceAtTheirLength) {
  const text_case cases[] = {
      {"zbp://alice:secret@nas/photos", "zbp://alice:******@nas/photos"},
      {"zbp://h/?options=rw&proxy_url=socks5://u:pw@p:1", "zbp://h/?options=rw&proxy_url=*****************"},
      {"mount zbp://u:pw@h/d?fuse_mount_point=/m@x;mount ftp://v:xyz@h",
       "mount zbp://u:**@h/d?fuse_mount_point=/m@x;mount ftp://v:***@h"},
      {"options=rw&pwd=secret", "options=rw&pwd=******"},
      {"/srv/a:b/c@d", "/srv/a:b/c@d"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    std::string bytes{text};
    url_mask_in_place(bytes.data());
    EXPECT_EQ(bytes, expected);
  }
}

TEST(Url, WhateverParsesAsAPasswordIsMasked) {
  const output_capture quiet;
  const char* const pieces[] = {"a", "1", ":", "@", "/", "?", "=", "&", "#", "[", "]", "://", "\\", " ", "key"};
  std::mt19937 random{1};
  for (int round = 0; round < 5000; ++round) {
    std::string text = "zbp://";
    for (int i = 0; i < 10; ++i) text += i == 3 ? "SECRET" : pieces[random() % std::size(pieces)];
    if (std::strstr(parsed_url{text.c_str()}.passwd, "SECRET") != nullptr) {
      ASSERT_FALSE(contains(url_masked(text), "SECRET")) << text;
    }
  }
}

TEST(Url, ClassesSchemesAndPicksParts) {
  const parsed_url upper{"ZBPS://h"};
  const parsed_url web{"https://h"};
  EXPECT_EQ(url_get_type("ZBPS://h"), URL_TYPE_ZBP);
  EXPECT_EQ(url_get_type("zpb://h"), URL_TYPE_UNKNOWN);
  EXPECT_FALSE(url_is_ssl(&upper));
  EXPECT_TRUE(url_is_ssl(&web) && url_is_tcp(&web));
  EXPECT_EQ(url_get_port(&web), 443);
  EXPECT_TRUE(url_is_plain_path("dir?via=http://h"));
  EXPECT_FALSE(url_is_absolute("dir?via=http://h"));

  url_buffer host, path;
  EXPECT_STREQ(url_get_file_name("ftp://h/a/b.zip?x=/y", path.text), "b.zip");
  EXPECT_EQ(url_get_host("/srv", host.text), -1);
  url_split_host_path("///s/a/b", host.text, path.text, false);
  EXPECT_EQ(str_format("%s %s", host.text, path.text), "s a/b");
  url_split_host_path("///s", host.text, path.text, true);
  EXPECT_STREQ(path.text, "");

  void* block = nullptr;
  size_t size = 0;
  ASSERT_EQ(url_mem_name_parse(url_mem_name_fmt(path.text, &host, 42), &block, &size), 0);
  EXPECT_EQ(block, &host);
  EXPECT_EQ(size, 42U);
}

TEST(UrlQuery, ReadsValues) {
  char value[8];
  const text_case cases[] = {
      {"x://h?a=1&k=a%20b&k=2", "a b"}, {"k=bare", "bare"},       {"x://h?kk=1", "none"}, {"x://h?a&k=1", "none"},
      {"x://u:p?w@h?k=1", "1"},         {"x://h?k=12345678", ""}, {nullptr, "none"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_STREQ(url_get_query_val(text, "k", "none", value, sizeof value), expected);
  }
  EXPECT_EQ(url_get_query_int("?n=", "n", 7), 7);
  EXPECT_EQ(url_get_query_int(("?n=" + std::string(64, '1')).c_str(), "n", 7), 7);
  EXPECT_EQ(url_get_query_int64("?n=-5000000000", "n", 7), -5000000000);
  EXPECT_EQ(url_get_query_size("?n=2m", "n", 7), 2U << 20);
  EXPECT_TRUE(url_has_query_key("k=", "k"));
  EXPECT_FALSE(url_has_query_key2("k=1", "k"));
}

TEST(UrlQuery, TheMapSplitsAtTheFirstEqualsSign) {
  const str_map_ptr map{url_get_query_map("x://h?a=1&b=YQ==&a=%32&stop&c=3")};
  ASSERT_EQ(map->count, 2U);
  EXPECT_STREQ(str_map_get_text(map.get(), "a"), "2");
  EXPECT_STREQ(str_map_get_text(map.get(), "b"), "YQ==");
  EXPECT_EQ(url_get_query_map("x://h"), nullptr);
}

TEST(UrlQuery, SetsByMode) {
  const struct {
    const char* url;
    str_set_mode mode;
    const char* expected;
  } cases[] = {
      {"x://h/p", set_always, "x://h/p?k=a%20b"},
      {"x://h?", set_not_exist, "x://h?k=a%20b"},
      {"x://h?", set_exist, "x://h"},
      {"x://h?kk=1&k=1&kk=1", set_always, "x://h?kk=1&k=a%20b"},
      {"x://h?k=1", set_not_exist, "x://h?k=1"},
      {"x://h?k=1&b=2", del_exist, "x://h?b=2"},
      {"x://h?k=1", del_exist, "x://h"},
      {"x://u:p?w@h/d", set_always, "x://u:p?w@h/d?k=a%20b"},
  };
  for (const auto& [text, mode, expected] : cases) {
    url_buffer url{text};
    EXPECT_EQ(url_set_query_mode(url.text, "k", "a b", mode), 0);
    EXPECT_STREQ(url.text, expected);
  }
}

TEST(UrlQuery, BuildsAUrlPieceByPiece) {
  url_buffer url{"zbp://h/dir"};
  url_add_query(url.text, "x=1");
  url_add_path(url.text, "sub");
  url_set_query_num64(url.text, "n", -5000000000);
  url_set_query_kv(url.text, "e=a=b");
  url_set_query_base64(url.text, "b", "a");
  url_set_query_base64url(url.text, "u", "a");
  EXPECT_STREQ(url.text, "zbp://h/dir/sub?x=1&n=-5000000000&e=a%3Db&b=YQA%3D&u=YQA,");
}

TEST(UrlQuery, ARefusalKeepsTheUrlAndItsSecrets) {
  const std::string original = "zbp://u:hunter2@h?a=" + std::string(PL_MAX_URL - 30, 'x');
  const output_capture log;
  url_buffer url{original};
  EXPECT_EQ(url_set_query_val(url.text, "k", "does not fit"), -1);
  EXPECT_EQ(url_add_query(url.text, "k=does-not-fit"), -1);
  EXPECT_EQ(url_add_path(url.text, "/does/not/fit"), -1);
  EXPECT_EQ(url.text, original);

  url_buffer small{"zbp://u:hunter2@h"};
  EXPECT_EQ(url_set_query_val(small.text, "a b", "1"), -1);
  EXPECT_EQ(url_set_query_val(small.text, "k", ""), -1);
  EXPECT_EQ(url_set_query_raw(small.text, "key", "hunter2&"), -1);
  char value[4];
  EXPECT_EQ(url_get_query_val_imp("key=hunter2", "key", "", value, sizeof value), -1);
  EXPECT_FALSE(url_has_query_key(("key=hunter2" + std::string(PL_MAX_URL, 'x')).c_str(), "key"));
  EXPECT_TRUE(contains(log.text(), "mode=[set_always] error: key cannot contain [;/\\\"'?:@# &=]"));
  EXPECT_FALSE(contains(log.text(), "hunter2"));
}
