#include "libpal/os/system_info.h"

#include <grp.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "libpal/basic/log.h"
#include "libpal/os/text_file.h"
#include "libpal/os/time.h"
#include "libpal/string/bounded.h"
#include "libpal/string/glob.h"
#include "libpal/utils/size_text.h"

namespace {

/// Needs no destructor, so a static one is still there for a thread that asks at exit.
template <size_t Size>
struct fixed_text {
  explicit fixed_text(std::string_view from) { sv_store_cut(text, Size, from); }
  char text[Size];
};

bool read_uname(utsname* names) {
  if (uname(names) == 0) return true;
  PL_LOG(LOG2_DBG | LOG2_F_ERRNO, "uname error: ");
  return false;
}

/// Empty when the system does not tell.
std::string uname_text() {
  utsname names;
  if (!read_uname(&names)) return {};
  return str_format("%s %s %s %s %s %s", names.sysname, names.nodename, names.release, names.version, names.machine,
                    names.domainname);
}

std::string distribution_name() {
  const std::string release = text_of_file("/etc/lsb-release");
  std::string name{sv_trim(sv_trim(rest_of_line(release, "DISTRIB_DESCRIPTION=")), "\"'")};
  if (name.empty()) name = first_line_of_file("/etc/redhat-release");
  return name.empty() ? "unkown linux" : name;
}

std::string machine_name() {
  utsname names;
  if (!read_uname(&names)) return "unkown";
  return pl_glob_match("i??6", names.machine) ? "x86" : names.machine;
}

/// The id in the record that `lookup`, a routine like getpwnam_r, finds; or -1.
template <typename Record, typename Id, typename Lookup>
int64_t id_by_name(const char* name, Lookup lookup, Id Record::*id) {
  std::vector<char> storage(1024);
  Record record;
  Record* found = nullptr;
  while (lookup(name, &record, storage.data(), storage.size(), &found) == ERANGE) storage.resize(storage.size() * 2);
  return found != nullptr ? int64_t{found->*id} : -1;
}

}  // namespace

int os_get_info(char* buf, size_t size) {
  const std::string text = uname_text();
  sv_store_cut(buf, size, text);
  return text.empty() ? -1 : 0;
}

const char* os_get_info_cached() {
  static const fixed_text<256> info{sv_trim(uname_text())};
  return info.text;
}

const char* os_get_os_name() {
  static const fixed_text<64> name{distribution_name()};
  return name.text;
}

const char* os_get_arch() {
  static const fixed_text<16> name{machine_name()};
  return name.text;
}

uint64_t os_mem_phys_size() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  return pages > 0 ? static_cast<uint64_t>(pages) * getpagesize() : 0;
}

const char* os_mem_info_text() {
  static const fixed_text<128> info{str_format("%s PS=%d", str_size_fmt(os_mem_phys_size(), 0), getpagesize())};
  return info.text;
}

int64_t os_user_uid(const char* name) { return id_by_name(name, getpwnam_r, &passwd::pw_uid); }

int64_t os_admin_gid() { return id_by_name("admin", getgrnam_r, &group::gr_gid); }

tm* os_localtime(int64_t seconds) {
  thread_local tm local;
  const auto time = static_cast<time_t>(seconds);
  return std::in_range<time_t>(seconds) ? localtime_r(&time, &local) : nullptr;
}

int64_t os_mktime(tm* local) { return mktime(local); }

int64_t os_timegm(tm* utc) { return timegm(utc); }

uint32_t os_date_packed() {
  os_local_time now;
  os_local_time_rec(&now);
  return (now.year - 1900U) << 16 | (now.month - 1U) << 8 | now.day;
}

void os_local_time_rec(os_local_time* out) {
  os_timespec now;
  os_time_now(&now);
  const auto seconds = static_cast<time_t>(now.sec);
  tm local{};
  localtime_r(&seconds, &local);
  *out = {
      .year = static_cast<uint16_t>(local.tm_year + 1900),
      .month = static_cast<uint16_t>(local.tm_mon + 1),
      .weekday = static_cast<uint16_t>(local.tm_wday),
      .day = static_cast<uint16_t>(local.tm_mday),
      .hour = static_cast<uint16_t>(local.tm_hour),
      .minute = static_cast<uint16_t>(local.tm_min),
      .second = static_cast<uint16_t>(local.tm_sec),
      .millisecond = static_cast<uint16_t>(now.nsec / 1'000'000),
  };
}
