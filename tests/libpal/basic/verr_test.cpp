#include "libpal/basic/verr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "libpal/basic/assert.h"
#include "support/expect.h"
#include "support/process.h"

TEST(StatusCode, EveryCodeHasOneText) {
  std::set<verrno> codes;
  for (const verr_msg* row = verrmsg_table; row->message != nullptr; ++row) {
    EXPECT_TRUE(codes.insert(row->code).second) << row->code;
  }
  EXPECT_EQ(codes.size(), 259U);
  EXPECT_STREQ(verr2str(0), "Success.");
  EXPECT_STREQ(verr2str(-152), "Disk is full.");
  EXPECT_STREQ(verr2str(-15), "Invalid error code");
}

TEST(StatusCode, ConvertsToAndFromErrnoByName) {
  const struct {
    int eno;
    verrno code;
    int back;
  } cases[] = {
      {0, 0, 0},
      {ENOENT, -102, ENOENT},
      {ENOTEMPTY, -125, ENOTEMPTY},
      {ETIMEDOUT, -40, ETIMEDOUT},
      {EACCES, -38, EPERM},
      {EDQUOT, -152, ENOSPC},
      {ERANGE, -2, EINVAL},
      {EMLINK, -1, EPERM},
      {-5, -1, EPERM},
  };
  for (const auto& [eno, code, back] : cases) {
    EXPECT_EQ(os_verr_get(eno), code) << eno;
    EXPECT_EQ(verr_2_posix(code), back) << code;

    // A record made from an errno gives back that errno, whatever its code folds it into.
    verr_info err{};
    errno = eno;
    VERR_SET_ERRNO(&err);
    EXPECT_EQ(err.code, code);
    EXPECT_EQ(verr_info_errno(&err), eno > 0 ? eno : back) << eno;
  }

  const output_capture log;
  EXPECT_EQ(verr_set_errno(-10), EPERM);
  EXPECT_EQ(errno, EPERM);
  EXPECT_TRUE(contains(log.text(), "unkown verrno = -10\n"));
}

TEST(StatusCode, TheTextOfAnErrnoStaysInsideItsBuffer) {
  const struct {
    size_t size;
    const char* stored;
  } cases[] = {{0, "xyzw"}, {1, ""}, {3, "No"}};
  for (const auto& [size, stored] : cases) {
    char buf[] = "xyzw";
    EXPECT_STREQ(os_strerror_r(ENOENT, buf, size), stored) << size;
  }
}

TEST(ErrorRecord, WrapsItsOwnTextAndFallsBackOnTheCode) {
  verr_info err{};
  VERR_SET(&err, VERR_TIMED_OUT, "port %d", 21);
  VERR_SET(&err, err.code, "connect: %s", verr_info_msg(&err));
  EXPECT_STREQ(verr_info_msg(&err), "connect: port 21");
  VERR_SET_CODE(&err, VERR_TIMED_OUT);
  EXPECT_STREQ(verr_info_msg(&err), "Timeout.");
  VERR_SET(&err, VERR_TIMED_OUT, "%5000d", 1);
  EXPECT_EQ(std::string{err.text}.size(), 4095U);
}

TEST(ErrorRecord, KeepsItsErrnoWhenCopiedAndLosesItToTheNextFailure) {
  verr_info err{}, copy{};
  errno = EACCES;
  VERR_SET_ERRNO(&err);
  EXPECT_EQ(errno, EACCES);
  verr_info_copy(&copy, &err);
  EXPECT_EQ(verr_info_errno(&copy), EACCES);
  EXPECT_STREQ(verr_info_msg(&copy), strerror(EACCES));
  VERR_SET_CODE(&err, VERR_NO_ACCESS);
  EXPECT_EQ(verr_info_errno(&err), EPERM);
  verr_info_clear(&copy);
  EXPECT_EQ(verr_info_errno(&copy), 0);
}

TEST(ErrorRecord, ASuffixFollowsOneBlankOrEmptiesTheText) {
  const struct {
    std::string text;
    const char* result;
  } cases[] = {{"a", "a b"}, {"a ", "a b"}, {std::string(4095, 'a'), ""}};
  for (const auto& [text, result] : cases) {
    verr_info err{};
    verr_info_set_suffix(&err, "f", 1, "fn", VERR_FAILURE, "b", "%s", text.c_str());
    EXPECT_STREQ(err.text, result);
  }
}

TEST(Assertion, ASoftOneReturnsAndAHardOneStops) {
  const auto [status, log] = run_forked([] {
    if (PL_VERIFY(getpid() < 0, "soft")) return 0;
    PL_ASSERT(getpid() < 0, "hard");
    return 0;
  });
  EXPECT_GT(status, 128);
  EXPECT_TRUE(contains(log, "expr[soft]: assert failed\n"));
  EXPECT_TRUE(contains(log, "[release no stack info]\n"));
  EXPECT_TRUE(contains(log, "expr[hard]: assert failed\n"));
}
