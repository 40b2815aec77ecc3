// INI text: what is saved loads back the same. The first part is "section\tkey\tvalue" to set, the second the file.
#include <map>

#include "fuzz/outside.h"
#include "libconf/conf.h"
#include "libconf/ini/reader.h"
#include "libconf/ini/writer.h"
#include "libpal/string/search.h"
#include "libpal/string/view.h"
#include "libpal/vfile/vfile.h"

namespace {

// Flattens the slots into a sorted map, so that two dictionaries compare equal whatever the order
// of their slots. A slot without a value becomes nullopt, which stays distinct from an empty
// string.
std::map<std::string, std::optional<std::string>> contents(const dictionary& entries) {
  std::map<std::string, std::optional<std::string>> all;
  for (const dictionary_slot& slot : entries.slots) {
    if (slot.used) all[slot.key] = slot.val ? std::optional<std::string>{slot.val.get()} : std::nullopt;
  }
  return all;
}

/// A save may refuse, which leaves the file as it was.
void check_saving(const dictionary& entries) {
  const std::optional<std::string> text = ini_writer_text(entries);
  if (!text) return;
  const std::string saved = UTF8_BOM + *text;
  const std::optional<dictionary> loaded = ini_reader_load_all(vfile_ptr{zbfile_open_str(saved.c_str())}.get());
  REQUIRE(loaded && contents(*loaded) == contents(entries));
}

void check_setting(std::string_view request) {
  // Only the first two tabs cut: "net\tport\t8\t0" sets the key "port" of "net" to "8\t0".
  const std::string section{sv_cut(request, '\t').before};
  const sv_halves item = sv_cut(sv_cut(request, '\t').after, '\t');
  const std::string key{item.before};
  const std::string value{item.after};

  const conf_handle_ptr conf{conf_load_str("", CONF_DRIVER_INI)};
  if (conf_set_str(conf.get(), section.c_str(), key.c_str(), value.c_str()) != 0) return;
  REQUIRE(conf_get_str(conf.get(), section.c_str(), key.c_str(), "") == value && conf_dump(conf.get()) == 0);
  // The stored text need not be a number, so the results are dropped; the two conversions only
  // have to get through it.
  conf_get_int(conf.get(), section.c_str(), key.c_str(), 0);
  conf_get_size(conf.get(), section.c_str(), key.c_str(), 0);
}

}  // namespace

void fuzz(const std::string& text) {
  // Going through c_str() ends the request at its first NUL, which the C strings below could not
  // carry and the comparison would then miss.
  check_setting(text.c_str());
  if (const std::optional<dictionary> entries = ini_reader_load("/fuzz.ini")) check_saving(*entries);
}
