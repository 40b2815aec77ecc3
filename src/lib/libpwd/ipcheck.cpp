#include "libpwd/ipcheck.h"

#include <mutex>
#include <utility>

#include "liblog/flog.h"
#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/time.h"
#include "libpal/string/bounded.h"
#include "libpal/string/view.h"
#include "libpwd/lockout_table.h"

namespace {

constexpr uint64_t MS_PER_MINUTE = 60000;
constexpr int DEFAULT_LOCK_MINUTES = 60;
constexpr size_t DEFAULT_MAX_ADDRESSES = 10000;

constinit flog_ctx* audit = nullptr;
/// Null while the lock-out is off. Nothing else is locked under its mutex.
constinit lockout_table* table = nullptr;
constinit std::mutex table_mutex;

}  // namespace

int ipcheck_init(const ipcheck_options* options) {
  ipcheck_exit();
  if (!sv_of(options->audit_path).empty()) {
    const flog_opt format{.max_size = options->audit_max_size, .flags = FLOG_F_TIME};
    audit = flog_open(options->audit_path, &format);
  }
  if (options->zbsd_login_fail_count == 0) {
    PL_LOG(LOG2_WARN, "zbsd_login_fail_count==0 stop ipcheck\n");
    return 0;
  }

  table = os_new<lockout_table>(lockout_table::limits{
      .failures = options->zbsd_login_fail_count,
      .lock_ms = MS_PER_MINUTE * (options->lock_minutes > 0 ? options->lock_minutes : DEFAULT_LOCK_MINUTES),
      .addresses = options->max_addresses != 0 ? options->max_addresses : DEFAULT_MAX_ADDRESSES,
  });
  return table != nullptr ? 0 : -1;
}

void ipcheck_exit() {
  os_delete(std::exchange(table, nullptr));
  if (audit != nullptr) flog_close(std::exchange(audit, nullptr));
}

libpwd_verdict ipcheck_check(const char* address, libpwd_message& message) {
  const std::lock_guard hold{table_mutex};
  const std::optional<lockout_table::lock> lock = table != nullptr ? table->check(address, os_mono_ms()) : std::nullopt;
  if (!lock) return LIBPWD_ACCEPTED;
  str_sprintf_s(message, sizeof message, "Login failed %d times, Please try again in %0.2f minutes", lock->failures,
                static_cast<double>(lock->remaining_ms) / MS_PER_MINUTE);
  return LIBPWD_LOCKED_OUT;
}

int ipcheck_login_ok(const char* address, const char* user) {
  if (audit != nullptr) flog_printf(audit, "\tinfo\t%s\tlogin\tlogin from %s\n", user, address);
  const std::lock_guard hold{table_mutex};
  if (table != nullptr) table->forget(address);
  return 0;
}

int ipcheck_login_failed(const char* address, const char* user) {
  if (audit != nullptr) flog_printf(audit, "\twarn\t%s\tlogin\tlogin failed form %s\n", user, address);
  const std::lock_guard hold{table_mutex};
  if (table != nullptr) table->count_failure(address, os_mono_ms());
  return 0;
}
