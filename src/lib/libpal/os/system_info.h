// Facts about the host. A text that is answered by pointer is computed once, and stays for the life of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

/// The fields of uname, separated by blanks. Answers 0 or -1.
int os_get_info(char* buf, size_t size);
const char* os_get_info_cached();
/// The distribution, or "unkown linux".
const char* os_get_os_name();
/// The machine's name, with "x86" for i386 to i686.
const char* os_get_arch();

uint64_t os_mem_phys_size();
const char* os_mem_info_text();

/// -1 for an unknown user, and when there is no group "admin".
int64_t os_user_uid(const char* name);
int64_t os_admin_gid();

/// Answers a record that belongs to the calling thread, or null for a time that the host cannot convert.
tm* os_localtime(int64_t seconds);
int64_t os_mktime(tm* local);
int64_t os_timegm(tm* utc);

/// Today as (year - 1900) << 16 | (month - 1) << 8 | day.
uint32_t os_date_packed();

struct os_local_time {
  uint16_t year;
  uint16_t month;    ///< From 1.
  uint16_t weekday;  ///< 0 is Sunday.
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t millisecond;
};

void os_local_time_rec(os_local_time* out);
