/*
 * Asks an FTP server what stands at a path and what a directory holds, and turns its answers into
 * entries. Calls on a volume run their commands through ftp_converse, while the helpers below work
 * on the one session that it hands them. Facts are parsed first; where they leave the kind open, a
 * SIZE request on the same session decides between file and directory. A description falls back to
 * searching the parent's listing when the server does not support the direct request.
 */
#include "libvfs/drivers/ftp/facts.h"

#include <algorithm>

#include "libpal/basic/log.h"
#include "libpal/string/view.h"
#include "libvfs/drivers/ftp/parse.h"

namespace {

/// Room for some hundred thousand entries; an endless listing must not use up the device's memory.
constexpr size_t MAX_LISTING_SIZE = size_t{32} << 20;

std::optional<ftp_entry> parse_entry(std::string_view line, verr_info* err) {
  if (std::optional<ftp_entry> entry = ftp_parse_facts(line)) return entry;
  const std::string text{line};
  PL_LOG(LOG2_DBG, "return [%s] error\n", text.c_str());
  VERR_SET(err, VERR_NET_PROTOCOL, "invalid facts [%s]", text.c_str());
  return std::nullopt;
}

/// The facts of a link do not say what it leads to, but only a file has a size.
void resolve_kind(ftp_session& session, const std::string& path, ftp_entry& entry) {
  // An entry with a size becomes a file, so an answer of 10 gives a file of 10 bytes; without an
  // answer it becomes a directory of size 0.
  if (entry.kind != ftp_kind::other) return;
  const std::optional<int64_t> size = ftp_is_one_line(path) ? ftp_size(session, path) : std::nullopt;
  entry.is_dir = !size;
  entry.size = size.value_or(0);
  entry.permissions.reset();
}

// Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole path is the name.
// "/a/b" gives "b", and "/" an empty name.
std::string_view name_of(std::string_view path) { return path.substr(path.rfind('/') + 1); }

/// Some servers replace the bytes that are not UTF-8, so that many names lead to one file.
bool is_of_other_name(const ftp_entry& entry, std::string_view path) {
  return !sv_is_utf8(name_of(path)) && name_of(entry.name) != name_of(path);
}

bool is_child(const ftp_entry& entry) {
  return entry.kind != ftp_kind::self_or_parent && entry.name != "." && entry.name != "..";
}

bool ftp_readdir(ftp_stream& data, std::vector<ftp_entry>& entries, verr_info* err) {
  size_t size = 0;
  while (const std::optional<std::string> line = data.read_line(os_deadline{FTP_READ_TIMEOUT_MS})) {
    // Blank lines count too, so an endless run of them also reaches the limit.
    size += line->size() + sizeof(ftp_entry);
    if (size > MAX_LISTING_SIZE) {
      VERR_SET_CODE(err, VERR_DATA_TOO_BIG);
      return false;
    }
    if (line->empty()) continue;
    std::optional<ftp_entry> entry = parse_entry(*line, err);
    // One malformed line fails the whole listing, so that no caller takes a shortened one for
    // complete.
    if (!entry) return false;
    if (is_child(*entry)) entries.push_back(std::move(*entry));
  }
  // The loop ends alike at the end of the data and on a broken connection; only `failure` tells
  // them apart.
  if (data.failure == VERR_OK) return true;
  PL_LOG(LOG2_ERR, "net_gets return error\n");
  VERR_SET_CODE(err, data.failure);
  return false;
}

bool fetch_listing(ftp_session& session, const std::string& path, std::vector<ftp_entry>& entries, verr_info* err) {
  if (!ftp_change_dir(session, path, err)) return false;
  std::unique_ptr<ftp_stream> data = ftp_pasv_mode(session, err);
  if (!data) return false;
  if (!ftp_transfer_started(ftp_cmd(session, "MLSD"))) {
    PL_LOG(LOG2_DBG, "MSLD return error=%d\n", session.code);
    return ftp_failed(session, err);
  }

  // ftp_readdir only appends, so entries left by an earlier run would appear twice.
  entries.clear();
  const bool complete = ftp_readdir(*data, entries, err);
  // The data connection is closed before the final reply is read, even after a listing given up
  // halfway. That reply must be consumed in either case, or the next command would take it for its
  // own.
  data.reset();
  const bool confirmed = ftp_transfer_done(ftp_reply(session));
  if (!complete) return false;
  if (!confirmed) return ftp_failed(session, err);

  // Must wait until the transfer's reply is read, since SIZE uses the same control connection.
  for (ftp_entry& entry : entries) resolve_kind(session, (path == "/" ? path : path + '/') + entry.name, entry);
  // A session that broke during those requests yields no sizes, which would pass files off as
  // directories, so the listing then fails.
  return session.usable() || ftp_failed(session, err);
}

std::optional<plain_entry> describe_from_parent(ftp_volume& volume, const std::string& path) {
  if (path == "/") return plain_entry{.is_dir = true};
  const std::optional<std::vector<plain_entry>> siblings = ftp_list(volume, ftp_parent_of(path));
  if (!siblings) return std::nullopt;
  const auto found = std::ranges::find(*siblings, name_of(path), &plain_entry::name);
  if (found != siblings->end()) return *found;
  VERR_SET_CODE(volume.err, VERR_NO_SUCH_FILE);
  return std::nullopt;
}

}  // namespace

std::optional<int64_t> ftp_size(ftp_session& session, const std::string& path) {
  if (ftp_cmd(session, "SIZE %s", path.c_str()) != FTP_FILE_STATUS) return std::nullopt;
  return ftp_parse_size(session.reply.back());
}

std::optional<int64_t> ftp_size(ftp_volume& volume, const std::string& path) {
  std::optional<int64_t> size;
  ftp_converse(volume, [&](ftp_session& session) {
    size = ftp_size(session, path);
    // A refused SIZE still counts as a successful conversation; only an unusable session fails it.
    return session.usable();
  });
  return size;
}

// The maximum keeps the leading slash: "/a/b" is cut at 2 to "/a", while "/a" would be cut at 0
// and is kept to 1, giving "/".
std::string ftp_parent_of(const std::string& path) { return path.substr(0, std::max<size_t>(path.rfind('/'), 1)); }

bool ftp_change_dir(ftp_session& session, const std::string& path, verr_info* err) {
  if (ftp_cmd(session, "CWD %s", path.c_str()) == FTP_ACTION_DONE) return true;
  PL_LOG(LOG2_DBG, "CWD return error=%d\n", session.code);
  return ftp_failed(session, err, VERR_NO_SUCH_FILE);
}

std::optional<plain_entry> ftp_describe(ftp_volume& volume, const std::string& path) {
  std::optional<ftp_entry> entry;
  const bool described = ftp_converse(volume, [&](ftp_session& session) {
    if (ftp_cmd(session, "MLST %s", path.c_str()) != FTP_ACTION_DONE) {
      return ftp_failed(session, volume.err, VERR_NO_SUCH_FILE);
    }
    // The facts stand on the second line, behind a blank.
    entry = parse_entry(sv_trim_left(session.reply[session.reply.size() > 1 ? 1 : 0], " "), volume.err);
    if (!entry) return false;
    if (is_of_other_name(*entry, path)) {
      VERR_SET(volume.err, VERR_BAD_ARGUMENT, "the server takes the name for [%s]", entry->name.c_str());
      return false;
    }
    resolve_kind(session, path, *entry);
    // Some servers describe a link as a file, but with the link's own size, at which the kernel would cut the data.
    if (entry->kind == ftp_kind::plain && !entry->is_dir) entry->size = ftp_size(session, path).value_or(entry->size);
    return session.usable() || ftp_failed(session, volume.err);
  });
  if (described) return entry;
  // Only a lack of support leads to the parent's listing; other errors stand as they are.
  if (volume.err->code != VERR_UNSUPPORTED) return std::nullopt;
  verr_info_clear(volume.err);
  return describe_from_parent(volume, path);
}

std::optional<std::vector<plain_entry>> ftp_list(ftp_volume& volume, const std::string& path) {
  std::vector<ftp_entry> entries;
  if (!ftp_converse(volume, [&](ftp_session& session) { return fetch_listing(session, path, entries, volume.err); })) {
    return std::nullopt;
  }
  return std::vector<plain_entry>{std::move_iterator{entries.begin()}, std::move_iterator{entries.end()}};
}
