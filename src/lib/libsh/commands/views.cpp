// The views that every shell has.

#include <bit>
#include <string>

#include "liblog/log2.h"
#include "libpal/memory/alloc.h"
#include "libpal/memory/mem_facts.h"
#include "libpal/os/adapter.h"
#include "libpal/os/privileges.h"
#include "libpal/os/system_info.h"
#include "libpal/os/time.h"
#include "libpal/os/whole_file.h"
#include "libpal/string/key_value.h"
#include "libpal/string/quote.h"
#include "libpal/string/view.h"
#include "libpal/tframe/app_info.h"
#include "libpal/utils/size_text.h"
#include "libsh/commands/commands.h"
#include "libsh/state.h"

namespace {

std::string line(const char* key, std::string_view value) { return (std::string{key} + '=').append(value) + '\n'; }

std::string duration(uint64_t ms) {
  char text[128] = "";
  return str_sq_quoted(str_duration_fmt(static_cast<double>(ms) / 1000.0, text, sizeof text));
}

char* info_view() {
  const uint64_t now = os_mono_ms();
  std::string text = line("ver", sv_of(g_app.app_ver));
  text += line("ver_date", str_sq_quoted(sv_of(g_app.app_ver_date)));
  text += line("start_time", duration(now - g_app.start_ms));
  text += line("is_root", os_is_root() ? "1" : "0");
  text += line("log_level", log2_get_level_name(nullptr));
  text += line("cpu_endian", std::endian::native == std::endian::big ? "big" : "little");
  text += line("os_info", str_sq_quoted(os_get_info_cached()));
  text += line("hw_info", os_get_hw_info());
  text += line("os_start_time", duration(now));
  return sv_dup(text);
}

/// A size from the kernel's account of this process, which gives it like "1234 kB".
const char* process_size(const os_text& status, const char* key) {
  char value[64];
  if (!status || str_kv_get_val_chr(status.get(), "\n", ':', key, value, sizeof value) != 0) return "N/A";
  return str_size_fmt(sv_to_int<uint64_t>(sv_cut(value, ' ').before).value_or(0) * 1024, 0);
}

char* memory_view() {
  const os_text status{os_cat("/proc/self/status")};
  std::string text = line("page_size", std::to_string(g_mem_facts.page_size));
  text += line("physical_memory", str_size_fmt(g_mem_facts.physical_size, 0));
  text += line("process_virtual", process_size(status, "VmSize"));
  text += line("process_resident", process_size(status, "VmRSS"));
  text += line("process_resident_peak", process_size(status, "VmHWM"));
  return sv_dup(text);
}

char* last_log_view() { return os_strdup(log2_last_lines(nullptr).text); }

char* variables_view() { return dvar_mgr_dump_values(g_libsh.variables); }

constexpr rvar VIEWS[] = {
    {.name = "info", .desc = "View program running global info", .fn = info_view},
    {.name = "memory", .desc = "View program memory stats", .fn = memory_view},
    {.name = "llog", .desc = "show last log", .fn = last_log_view},
    {.name = "dvar", .desc = "View program Dynamic variable", .fn = variables_view},
};

}  // namespace

void libsh_register_views() {
  for (const rvar& view : VIEWS) libsh_rvar_add(&view);
}
