#include "libpal/string/path.h"

#include <gtest/gtest.h>

#include <string>

#include "libpal/string/bounded.h"
#include "support/files.h"
#include "support/scoped.h"

TEST(Path, JoinsOrLeavesNothing) {
  char out[PL_MAX_PATH];
  EXPECT_STREQ(path_build(out, "/a/", "\\b"), "/a/b");
  EXPECT_STREQ(path_build(out, "", "x"), "/x");
  EXPECT_STREQ(path_append(out, "y"), "/x/y");
  EXPECT_STREQ(path_build_unescape_name(out, "/a", "b\\tc"), "/a/b\tc");

  const std::string long_dir(PL_MAX_PATH - 2, 'd');
  EXPECT_STREQ(path_build(out, long_dir.c_str(), "x"), "");
  EXPECT_STREQ(path_build(out, (long_dir + "dd").c_str(), "x"), "");
  EXPECT_STREQ(path_build_unescape_name(out, long_dir.c_str(), "x"), "");
}

TEST(Path, AVerbatimJoinKeepsEveryByteOfTheName) {
  const struct {
    const char *root, *name, *expected;
  } cases[] = {
      {"/v", "/..\\..\\etc", "/v/..\\..\\etc"},
      {"/v\\", "\\x ", "/v\\/\\x "},
      {"/", "/C:?", "/C:?"},
      {"/v/", "/", "/v/"},
  };
  char out[14];
  for (const auto& [root, name, expected] : cases) {
    ASSERT_TRUE(path_join_verbatim(out, sizeof out, root, name));
    EXPECT_STREQ(out, expected);
  }
  EXPECT_TRUE(path_join_verbatim(out, sizeof out, "/123456", "12345"));
  EXPECT_FALSE(path_join_verbatim(out, sizeof out, "/123456", "123456"));
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_STREQ(out, "");
}

TEST(Path, ChangesInPlace) {
  const struct {
    char* (*change)(char*);
    const char *path, *expected;
  } cases[] = {
      {path_normalize, "file:///x\\//z/", "/x/z/"},
      {path_normalize, "////", "/"},
      {path_sanitize, "C:\\dir\\\\", "/C_/dir"},
      {path_sanitize, "/d:/x", "/d_/x"},
      {path_sanitize, "//", "/"},
      {path_del_sep_tail, "/", "/"},
      {path_del_sep_tail, "a\\", "a"},
      {path_del_ext, "a.d/b", "a.d/b"},
      {path_del_ext, "a/b.tar.gz", "a/b.tar"},
      {path_dirname, "name", ""},
      {path_dirname, "/a\\b", "/a\\"},
      {path_strip_name, "/a/b", "/a"},
      {path_strip_name, "name", "name"},
      {path_add_sep_not_exist_tail, "", "/"},
      {path_quote, "a b", "\"a b\""},
  };
  for (const auto& [change, path, expected] : cases) {
    char buffer[PL_MAX_PATH];
    str_safecopy(buffer, sizeof buffer, path);
    EXPECT_STREQ(change(buffer), expected) << path;
  }
  char exact[3];
  EXPECT_STREQ(path_sanitize_buf("C:", exact, sizeof exact), "");
  wchar_t wide[] = L"a//b\\/c";
  EXPECT_STREQ(path_wclean_sep(wide), L"a\\b\\c");
}

TEST(Path, ResolvesDots) {
  const temp_dir dir;
  const scoped_cwd inside{dir.path()};
  const struct {
    const char *path, *base;
    std::string expected;
  } cases[] = {
      {"/a/./b/../c/", "/ignored", "/a/c/"}, {"../../x", "/", "/x"},        {"a/..", ".", "./"},
      {"../../x/..y", "a", "../x/..y"},      {"C:\\a\\..\\b", "/", "C:/b"}, {"x", nullptr, dir / "x"},
  };
  char out[PL_MAX_PATH];
  for (const auto& [path, base, expected] : cases) EXPECT_EQ(path_resolve(path, base, out), expected);
  EXPECT_STREQ(path_resolve("x", std::string(PL_MAX_PATH, 'd').c_str(), out), "");
}

TEST(Path, TellsKindsOfPath) {
  for (const char* path : {"zbp://h/x", "c:x", "\\x", "/"}) EXPECT_TRUE(path_is_absolute(path)) << path;
  for (const char* path : {"a/b", "1:x", ""}) EXPECT_FALSE(path_is_absolute(path)) << path;
  for (const char* path : {"/", "//", "\\\\?\\"}) EXPECT_TRUE(path_is_root(path)) << path;
  for (const char* path : {"/a", "////", ""}) EXPECT_FALSE(path_is_root(path)) << path;
  EXPECT_TRUE(path_is_same("/a//b", "\\a\\b"));
  EXPECT_TRUE(path_is_same_dir("/a//b", "/a/c"));
  EXPECT_FALSE(path_is_same(std::string(PL_MAX_PATH, 'a').c_str(), std::string(PL_MAX_PATH, 'b').c_str()));
}
