#include "libpal/env/expand.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "libpal/memory/alloc.h"
#include "support/expect.h"
#include "support/process.h"
#include "support/scoped.h"

TEST(Expand, ReplacesKnownNamesAndKeepsUnknownOnesVisible) {
  const scoped_env dir{"DIR", "/$root"}, none{"NONE", nullptr};
  const struct {
    char* (*expand)(const char*);
    const char *text, *expected;
  } cases[] = {
      {str_expand_vars, "$DIR/x-$DIR$DIR", "/$root/x-/$root/$root"},
      {str_expand_vars, "${DIR}x$D{IR}", "/$rootx/$root"},
      {str_expand_vars, "$NONE/$DIR.log", "${NONE}/${DIR.log}"},
      {str_expand_vars, "a$-${}$", "a-"},
      {str_expand_vars, "${DIR", "${DIR"},
      {str_expand_vars, "", ""},
      {str_expand_vars_glob, "app-${DATE}.log", "app-?*.log"},
      {str_expand_pct_vars_env, "%DIR%/100%%", "/$root/100"},
      {str_expand_pct_vars_env, "%NONE%DIR%x", "%NONE%DIR%x"},
  };
  const output_capture log;
  for (const auto& [expand, text, expected] : cases) EXPECT_STREQ(os_text{expand(text)}.get(), expected);
  EXPECT_TRUE(contains(log.text(), "var=[NONE] get_failed"));
  EXPECT_TRUE(contains(log.text(), "[${DIR] syntax error"));

  char out[6];
  EXPECT_STREQ(str_expand_vars_buf("$DIR", out, sizeof out), "");
}
