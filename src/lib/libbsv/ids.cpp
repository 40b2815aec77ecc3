/*
 * Translates between names and numbers through three constant tables, one each for programs,
 * systems and processors. The numbers travel in session headers, so sender and reader have to
 * agree on them and an existing row must keep its number.
 */
#include "libbsv/ids.h"

#include <algorithm>

#include "libpal/string/number.h"
#include "libpal/string/view.h"
#include "libpal/utils/id_table.h"

namespace {

constexpr pl_id_entry PROCESSORS[] = {
    {1, "x86"}, {2, "x64"}, {10, "arm64"}, {12, "armv4tl"}, {20, "mips"}, {24, "loongarch32"}, {25, "loongarch64"},
};

constexpr pl_id_entry SYSTEMS[] = {{1, "windows"}, {2, "linux"}, {3, "macosx"}, {4, "iphone"}, {5, "freebsd"}};

constexpr pl_id_entry APPLICATIONS[] = {
    {1, "zbsd"}, {2, "zbbd"}, {3, "zbdk"}, {4, "zbdk-gui"}, {5, "zbdk-mnt"}, {6, "zbdk-setup"},
    {7, "zbue"}, {8, "zbai"}, {9, "zbvl"}, {10, "zbpplug"}, {11, "zbdd"},
};

}  // namespace

uint16_t bsv_app_id(const char* name) {
  // A negative result of the search becomes 0, a number that no row uses.
  return static_cast<uint16_t>(
      std::max(0, pl_id_table_find_str(sv_of(name).data(), APPLICATIONS, std::size(APPLICATIONS))));
}

const char* bsv_app_name(const char* id_text) { return pl_id_table_name(str_atoi(id_text), APPLICATIONS); }

const char* bsv_os_name(const char* id_text) { return pl_id_table_name(str_atoi(id_text), SYSTEMS); }

const char* bsv_arch_name(const char* id_text) { return pl_id_table_name(str_atoi(id_text), PROCESSORS); }
