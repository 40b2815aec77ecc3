#include "zbue/fuse/report.h"

#include "liblog/level.h"
#include "libpal/os/time.h"
#include "libpal/utils/size_text.h"

namespace {

constexpr uint64_t SLOW_MS = 3000;
constexpr uint64_t VERY_SLOW_MS = 15000;

}  // namespace

op_report::op_report() : hold_(vfs_hold(myfuse_vol)), ms_(myfuse_timing() ? os_mono_ms() : UINT64_MAX) {}

void op_report::finish(ssize_t result) {
  if (result >= 0) {
    answer_ = static_cast<int>(result);
    return;
  }
  code_ = vfs_get_errcode(myfuse_vol);
  answer_ = code_ != VERR_OK ? -vfs_get_errno(myfuse_vol) : -EIO;
}

void op_report::forgive() {
  answer_ = 0;
  code_ = VERR_OK;
}

int op_report::level() { return log_level_by_time(myfuse_timing(), failed() && !expected_, &ms_, LOG2_DBG, LOG2_VERB); }

const char* op_report::elapsed_text() { return str_elapsed_fmt(ms_, elapsed_, sizeof elapsed_); }

const char* op_report::status_text() const { return failed() ? vfs_get_errstr(myfuse_vol) : "ok"; }

void fuse_time_use_check(uint64_t start_ms, const char* path, const char* name) {
  const uint64_t ms = os_mono_ms() - start_ms;
  if (ms <= SLOW_MS) return;

  char text[STR_SIZE_TEXT_SIZE];
  PL_LOG(ms < VERY_SLOW_MS ? LOG2_WARN : LOG2_ERR, "%s (%s) time=[%s] warn: more time use\n", name, path,
         str_elapsed_fmt(ms, text, sizeof text));
}
