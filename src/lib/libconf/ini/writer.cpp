#include "libconf/ini/writer.h"

#include <algorithm>
#include <cerrno>

#include "libconf/ini/line.h"
#include "libpal/basic/log.h"
#include "libpal/os/file_replace.h"
#include "libpal/string/search.h"

namespace {

bool append_line(std::string& text, std::string_view comment, const std::optional<std::string>& line) {
  if (line) text.append(comment).append(*line);
  return line.has_value();
}

/// The keys of a file without sections are indented, and have blanks around their '='.
bool append_keys(std::string& text, const dictionary& entries, std::string_view section, bool spacious) {
  return std::ranges::all_of(entries.slots, [&](const dictionary_slot& slot) {
    const std::optional<std::string_view> name = slot.name_in(section);
    if (!name) return true;
    const std::optional<std::string> line = ini_value_line(*name, slot.val.get(), spacious ? " = " : "=");
    if (spacious && line && line->size() + 1 < INI_LINE_SIZE) return append_line(text, slot.comment, '\t' + *line);
    return append_line(text, slot.comment, spacious ? ini_value_line(*name, slot.val.get()) : line);
  });
}

}  // namespace

std::optional<std::string> ini_writer_text(const dictionary& entries) {
  const bool has_sections = std::ranges::any_of(entries.slots, &dictionary_slot::is_section);
  std::string text;
  // Keys of the nameless section stand before every header, unless the file gave them the header "[]".
  if (dictionary_find(entries, "") == nullptr && !append_keys(text, entries, "", !has_sections)) return std::nullopt;

  bool is_first = true;
  for (const dictionary_slot& slot : entries.slots) {
    if (!slot.is_section()) continue;
    if (!std::exchange(is_first, false) && slot.comment.empty()) text += '\n';
    if (!append_line(text, slot.comment, ini_section_line(slot.key)) || !append_keys(text, entries, slot.key, false)) {
      return std::nullopt;
    }
  }
  return text + (has_sections && entries.tail.empty() ? "\n" : entries.tail);
}

int ini_writer_save(const dictionary& entries, const char* path) {
  const std::optional<std::string> text = ini_writer_text(entries);
  if (!text) errno = EINVAL;
  if (text && os_file_replace(path, UTF8_BOM + *text) == 0) return 0;
  PL_LOG_AS("ini_conf_save", LOG2_DBG | LOG2_F_ERRNO, "fopen [%s] err: ", path);
  return -1;
}
