#include "libvfs/drivers/ftp/parse.h"

#include <sys/stat.h>

#include <algorithm>

#include "libpal/os/time.h"
#include "libpal/string/view.h"

namespace {

constexpr size_t TIME_DIGITS = 14;
constexpr size_t PASV_FIELDS = 6;
constexpr int OCTAL = 8;

/// Empty when the fact is absent.
std::string_view fact(std::string_view facts, std::string_view name) {
  while (!facts.empty()) {
    const sv_halves item = sv_cut(facts, ';');
    if (const sv_halves pair = sv_cut(item.before, '='); sv_iequals(pair.before, name)) return pair.after;
    facts = item.after;
  }
  return {};
}

ftp_kind kind_of(std::string_view type) {
  if (sv_iequals(type, "file") || sv_iequals(type, "dir")) return ftp_kind::plain;
  if (sv_iequals(type, "cdir") || sv_iequals(type, "pdir")) return ftp_kind::self_or_parent;
  return ftp_kind::other;
}

std::optional<int64_t> size_of(std::string_view text) {
  const std::optional<int64_t> size = sv_to_int<int64_t>(text);
  return size >= 0 ? size : std::nullopt;
}

/// A fraction of a second may follow the digits.
int64_t time_of(std::string_view text) {
  const std::string digits{sv_cut(text, '.').before};
  if (digits.size() != TIME_DIGITS || !sv_to_int<uint64_t>(digits)) return 0;
  return os_time_parse_utc(digits.c_str(), OS_TIME_COMPACT);
}

std::optional<uint16_t> permissions_of(std::string_view text) {
  sv_consume(text, "0o");
  const std::optional<uint16_t> mode = sv_to_int<uint16_t>(text, OCTAL);
  if (!mode) return std::nullopt;
  // The files belong to root here, so a set-id bit would hand root to whoever runs the server.
  return *mode & ACCESSPERMS;
}

}  // namespace

std::optional<ftp_entry> ftp_parse_facts(std::string_view line) {
  const sv_halves halves = sv_cut(line, ' ');
  const std::string_view facts = halves.before;
  const std::string_view type = fact(facts, "type");
  if (type.empty() || halves.after.empty()) return std::nullopt;

  const bool is_file = sv_iequals(type, "file");
  const std::optional<int64_t> size = is_file ? size_of(fact(facts, "size")) : 0;
  if (!size) return std::nullopt;
  return ftp_entry{{.name = std::string{halves.after},
                    .is_dir = !is_file,
                    .size = *size,
                    .modified = time_of(fact(facts, "modify")),
                    .permissions = permissions_of(fact(facts, "unix.mode"))},
                   kind_of(type)};
}

std::optional<uint16_t> ftp_parse_pasv_port(std::string_view reply) {
  const sv_halves closed = sv_cut(reply, ')');
  const std::vector<std::string_view> fields = sv_split(sv_cut(closed.before, '(').after, ",");
  if (!closed.found || fields.size() != PASV_FIELDS) return std::nullopt;

  const std::optional<uint8_t> high = sv_to_int<uint8_t>(sv_trim(fields[PASV_FIELDS - 2]));
  const std::optional<uint8_t> low = sv_to_int<uint8_t>(sv_trim(fields[PASV_FIELDS - 1]));
  if (!high || !low) return std::nullopt;
  return *high << 8 | *low;
}

std::optional<int64_t> ftp_parse_size(std::string_view reply) { return size_of(sv_trim(sv_cut(reply, ' ').after)); }

std::optional<std::string> ftp_parse_quoted_path(std::string_view reply) {
  std::string_view rest = sv_cut(reply, '"').after;
  std::string path;
  while (true) {
    path += sv_take_until(rest, "\"");
    if (!sv_consume(rest, "\"")) return std::nullopt;
    if (!sv_consume(rest, "\"")) return path;
    path += '"';
  }
}

bool ftp_lists_feature(std::span<const std::string> reply, std::string_view name) {
  // A feature stands on a line of its own behind one blank, and its parameters follow another.
  return std::ranges::any_of(reply, [name](std::string_view line) {
    return line.starts_with(' ') && sv_iequals(sv_cut(line.substr(1), ' ').before, name);
  });
}
