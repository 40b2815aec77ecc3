/*
 * Joins, cleans, compares and resolves paths as text, and asks the file system only for the
 * working directory and in path_open. The routines that can lengthen a path build the result in a
 * std::string first and store it afterwards, which is why input and output may be the same buffer.
 * Those that only shorten work in place, and the comparisons run them on copies through changed.
 * Both separators count alike, except in path_join_verbatim, which knows only '/'.
 */
#include "libpal/string/path.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/string/edit.h"
#include "libpal/string/escape.h"
#include "libpal/string/quote.h"
#include "libpal/string/replace.h"
#include "libpal/string/search.h"
#include "libpal/string/store.h"
#include "libpal/string/view.h"
#include "libpal/utils/random.h"

namespace {

constexpr char SEPARATORS[] = "/\\";
constexpr std::string_view FILE_PREFIX = "file://";
constexpr size_t DRIVE_PREFIX_LEN = 2;
constexpr std::string_view ROOTS[] = {"/", "//", "///", "//./", "//?/"};

// Must be false for '\0': path_has_sep_head asks it about the first character of a path that may
// be empty, and joined would otherwise step past the terminator.
bool is_separator(char c) { return sv_contains(SEPARATORS, c); }

bool has_drive_prefix(std::string_view path) {
  return path.size() >= DRIVE_PREFIX_LEN && ascii_is_letter(path[0]) && path[1] == ':';
}

std::string with_sep_tail(const char* dir) { return std::string{dir} + (path_has_sep_tail(dir) ? "" : "/"); }

// Takes at most one separator off the name, so "a/" and "/b" give "a/b", but "a" and "//b" give
// "a//b".
std::string joined(const char* dir, const char* name) {
  return with_sep_tail(dir) + (path_has_sep_head(name) ? name + 1 : name);
}

// The view keeps the last separator: "a/b" gives "a/", and "b" gives an empty view.
std::string_view directory_of(const char* path) { return {path, path_basename(path)}; }

/// A copy of `path` after a change in place that does not lengthen it.
std::string changed(std::string_view path, char* (*change)(char*)) { return change(std::string{path}.data()); }

// "C:/x" and "/C:/x" both become "/C_/x". Only the first form grows, by one byte. The character
// before the colon need not be a letter here, unlike in has_drive_prefix.
std::string with_drive_fixed(std::string path) {
  if (path.size() > 2 && path[0] == '/' && path[2] == ':') return path.replace(2, 1, "_");
  if (path.size() > 1 && path[1] == ':') return '/' + path.replace(1, 1, "_");
  return path;
}

/// `rest` is normalised and has no drive prefix.
std::string without_dots(std::string_view rest) {
  const bool rooted = sv_consume(rest, "/");
  std::string result = rooted ? "/" : "";
  // Offsets in the result where the kept names begin, so that ".." can cut back to the latest. For
  // "/a/b/../c" the offsets are 1 and 3; ".." cuts "/a/b/" to "/a/", and the result is "/a/c".
  std::vector<size_t> component_starts;
  while (!rest.empty()) {
    const std::string_view name = sv_take_until(rest, "/");
    const bool has_sep = sv_consume(rest, "/");
    if (name == ".") continue;
    if (name != "..") {
      component_starts.push_back(result.size());
      result.append(name).append(has_sep ? "/" : "");
    } else if (!component_starts.empty()) {
      result.resize(component_starts.back());
      component_starts.pop_back();
    } else if (!rooted) {
      result += "../";
    }
  }
  return result.empty() ? "./" : result;
}

}  // namespace

bool path_join_verbatim(char* out, size_t size, const char* root, const char* name) {
  const std::string_view head = sv_trim_right(root, "/");
  const std::string_view tail = sv_trim_left(name, "/");
  // Counts the '/' between the parts, and needs one more byte for the terminator: "a/" and "/b"
  // make three characters and are refused for a size of 3. As a refusal writes to out[0], size
  // must be at least 1.
  if (head.size() + 1 + tail.size() >= size) {
    out[0] = '\0';
    errno = ENAMETOOLONG;
    return false;
  }
  // The tail goes first, because the head or the '/' could overwrite a name that lies in out. A
  // root at the start of out is not harmed, since the tail lands behind its head.
  sv_store_cut(out + head.size() + 1, tail.size() + 1, tail);
  std::memmove(out, head.data(), head.size());
  out[head.size()] = '/';
  return true;
}

char* path_build2(char* out, size_t size, const char* dir, const char* name) {
  PL_ASSERT(out != nullptr, "opath!=NULL");
  PL_ASSERT(dir != nullptr, "path!=NULL");
  PL_ASSERT(name != nullptr, "file!=NULL");
  return str_stored(out, size, joined(dir, name));
}

char* path_build(char* out, const char* dir, const char* name) { return path_build2(out, PL_MAX_PATH, dir, name); }

char* path_append(char* path, const char* name) { return path_build(path, path, name); }

char* path_build_unescape_name(char* out, const char* dir, const char* escaped_name) {
  // Unlike joined, this keeps a separator at the start of the name.
  if (sv_store(out, PL_MAX_PATH, with_sep_tail(dir) + str_unescape_cstr(escaped_name))) return out;
  PL_LOG(LOG2_ERR, "path=[%s] escape_name=[%s] error: too long!!", dir, escaped_name);
  pl_dump_stack();
  out[0] = '\0';
  return out;
}

char* path_add_sep_not_exist_tail(char* path) {
  if (path_has_sep_tail(path)) return path;
  // The 2 stands for the new '/' and the terminator.
  PL_ASSERT(std::strlen(path) + 2 <= PL_MAX_PATH, "len+2<=PL_MAX_PATH");
  return path_append(path, "");
}

char* path_normalize(char* path) {
  str_replace_chr(path, '\\', '/');
  if (std::string_view rest = path; sv_consume(rest, FILE_PREFIX)) str_shrink_to(path, rest);
  return str_squeeze_chr(path, '/');
}

char* path_normalize_buf(const char* path, char* out, size_t size) {
  return path_normalize(str_stored(out, size, path));
}

char* path_sanitize(char* path) { return path_sanitize_buf(path, path, PL_MAX_PATH); }

char* path_sanitize_buf(const char* path, char* out, size_t size) {
  // The original text must fit in out even when cleaning would shorten it. The drive is fixed last
  // and stored anew because it may need one more byte: "C:\dir\" becomes "C:/dir" and then
  // "/C_/dir".
  path_del_sep_tail(path_clean_sep(str_stored(out, size, path)));
  return str_stored(out, size, with_drive_fixed(out));
}

char* path_fix_drive(char* path) { return str_stored(path, PL_MAX_PATH, with_drive_fixed(path)); }

char* path_unify_sep(char* path, char separator) {
  return str_squeeze_chr(str_replace_chr(path, separator == '/' ? '\\' : '/', separator), separator);
}

char* path_clean_sep(char* path) { return path_unify_sep(path, '/'); }

// The end that std::unique answers needs a new terminator, as the old one stays behind it when
// characters were removed.
wchar_t* path_wclean_sep(wchar_t* path) {
  wstr_replace_chr(path, L'/', L'\\');
  *std::unique(path, path + std::wcslen(path), [](wchar_t a, wchar_t b) { return a == L'\\' && b == L'\\'; }) = L'\0';
  return path;
}

// Removes a single separator and keeps a path of one character, so "/" stays the root.
char* path_del_sep_tail(char* path) {
  return std::strlen(path) > 1 && path_has_sep_tail(path) ? str_set_last_chr(path, '\0') : path;
}

char* path_del_ext(char* path) {
  // The search starts behind the directory, so the dot in "a.b/c" is left alone. Only the last dot
  // counts: "a.tar.gz" becomes "a.tar".
  if (char* const dot = std::strrchr(path + directory_of(path).size(), '.')) *dot = '\0';
  return path;
}

const char* path_basename(const char* path) {
  const char* const separator = str_rchr_any(path, SEPARATORS);
  return separator != nullptr ? separator + 1 : path;
}

// A plain name is tested first because path_dirname would empty it. Otherwise the directory loses
// its separator: "/a/b" gives "/a", and "/a" gives an empty text.
char* path_strip_name(char* path) { return path_is_name(path) ? path : str_set_last_chr(path_dirname(path), '\0'); }

char* path_dirname(char* path) { return str_shrink_to(path, directory_of(path)); }

const char* path_dirname_static(const char* path) {
  static char shared[PL_MAX_PATH];
  return str_stored(shared, sizeof shared, directory_of(path));
}

// A drive prefix needs no separator after it, so "C:x" counts. The last two markers are accepted
// anywhere in the text. Null answers false.
bool path_is_absolute(const char* path) {
  if (!PL_VERIFY(path != nullptr, "path")) return false;
  return path_has_sep_head(path) || has_drive_prefix(path) || sv_contains(path, "://") || sv_contains(path, ":\\\\");
}

// Only the separators are unified, and runs are not collapsed, because the entries of ROOTS differ
// in just that.
bool path_is_root(const char* path) {
  std::string unified = path;
  std::ranges::replace(unified, '\\', '/');
  return std::ranges::count(ROOTS, unified) > 0;
}

// The test for an empty path must come first, since back() needs at least one character.
bool path_has_sep_tail(const char* path) { return *path != '\0' && is_separator(std::string_view{path}.back()); }

bool path_has_sep_head(const char* path) { return is_separator(*path); }

bool path_is_name(const char* text) { return !sv_contains_any(text, SEPARATORS); }

// Counts separators and not names, so "/a//b" gives 3.
size_t path_depth(const char* path) { return str_count_in_set(path, SEPARATORS); }

bool path_is_same(const char* a, const char* b) { return changed(a, path_normalize) == changed(b, path_normalize); }

// Two plain names have the same empty directory and so compare equal.
bool path_is_same_dir(const char* a, const char* b) {
  return changed(directory_of(a), path_normalize) == changed(directory_of(b), path_normalize);
}

char* path_quote(char* path) { return path_quote_buf(path, path); }

char* path_quote_buf(const char* path, char* out) { return str_quote_if_need(path, out, PL_MAX_PATH); }

int path_open(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }

char* path_resolve(const char* path, const char* base, char* out) {
  std::string whole = path;
  if (!path_is_absolute(path)) {
    // The buffer must outlive the call to joined, which copies the directory into whole.
    char cwd[PL_MAX_PATH];
    if (base == nullptr) base = getcwd(cwd, sizeof cwd);
    if (base == nullptr) return str_stored(out, PL_MAX_PATH, "");
    whole = joined(base, path);
  }
  whole = changed(whole, path_normalize);

  // The drive is set aside so that without_dots sees the root behind it: "C:/a/../b" gives "C:"
  // and "/b". Normalising has to come before, because without_dots would take the gap in "a//b"
  // for a name.
  const size_t drive_len = has_drive_prefix(whole) ? DRIVE_PREFIX_LEN : 0;
  return str_stored(out, PL_MAX_PATH, whole.substr(0, drive_len) + without_dots(whole.c_str() + drive_len));
}

char* path_guid_name(const char* /*path*/, char* out) { return guid_new_str(out, PL_MAX_PATH); }
