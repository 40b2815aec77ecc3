#include "libconf/ini/writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "libconf/ini/line.h"
#include "libpal/basic/limits.h"
#include "libpal/basic/log.h"
#include "libpal/os/path_ops.h"
#include "libpal/string/search.h"
#include "libpal/vfile/vfile.h"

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

/// A device is never replaced, nor a file that could not be written in place.
bool is_replaceable(const char* path, const struct stat& status) {
  if (S_ISREG(status.st_mode)) return os_access(path, W_OK) == 0;
  errno = EINVAL;
  return false;
}

/// The bytes are on the disk before this answers, so that a power cut after the rename cannot leave an empty file.
bool write_durably(unique_fd fd, std::string_view text) {
  vfile_ptr file{zbfile_fdopen(fd.get(), "wb")};
  if (!file) return false;
  const int descriptor = fd.release();
  return zbfile_fwrite(text.data(), 1, text.size(), file.get()) == text.size() && zbfile_fflush(file.get()) == 0 &&
         fsync(descriptor) == 0 && zbfile_fclose(file.release()) == 0;
}

/// Only root may give a file away; anyone else keeps the copy as their own.
bool copy_owner_and_mode(int fd, const struct stat& from) {
  return (fchown(fd, from.st_uid, from.st_gid) == 0 || errno == EPERM) && fchmod(fd, from.st_mode & ALLPERMS) == 0;
}

bool replace_file(const char* name, std::string_view text) {
  char resolved[PL_MAX_PATH];
  const char* const path = *os_realpath(name, resolved) != '\0' ? resolved : name;
  struct stat old {};
  const bool exists = stat(path, &old) == 0;
  if (exists && !is_replaceable(path, old)) return false;

  std::string temporary = std::string{path} + ".XXXXXX";
  unique_fd fd{mkostemp(temporary.data(), O_CLOEXEC)};
  if (!fd) return false;
  if ((!exists || copy_owner_and_mode(fd.get(), old)) && write_durably(std::move(fd), text) &&
      os_rename(temporary.c_str(), path, true) == 0) {
    return true;
  }
  const errno_guard keep;
  os_unlink(temporary.c_str());
  return false;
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
  if (text && replace_file(path, UTF8_BOM + *text)) return 0;
  PL_LOG_AS("ini_conf_save", LOG2_DBG | LOG2_F_ERRNO, "fopen [%s] err: ", path);
  return -1;
}
