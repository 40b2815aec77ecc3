#include "libpal/string/glob.h"

#include <algorithm>

#include "libpal/basic/log.h"
#include "libpal/string/view.h"

namespace {

unsigned char folded(char c, bool nocase) { return nocase ? ascii_lower(c) : c; }

/// `members` is what stands between the brackets of a class, after any '!'.
bool is_member(std::string_view members, char c, bool nocase) {
  const unsigned char wanted = folded(c, nocase);
  while (!members.empty()) {
    const size_t len = members.size() >= 3 && members[1] == '-' ? 3 : 1;
    if (folded(members[0], nocase) <= wanted && wanted <= folded(members[len - 1], nocase)) return true;
    members.remove_prefix(len);
  }
  return false;
}

/// Takes the first element, which is not '*', off `pattern`, and answers whether it accepts `c`.
bool take_element(std::string_view& pattern, char c, bool nocase) {
  if (sv_consume(pattern, "?")) return true;

  if (std::string_view members = pattern; sv_consume(members, "[")) {
    const bool negated = sv_consume(members, "!");
    // The first member may itself be ']'.
    if (const size_t close = members.find(']', 1); close != std::string_view::npos) {
      pattern = members.substr(close + 1);
      return is_member(members.substr(0, close), c, nocase) != negated;
    }
  }

  if (pattern.size() > 1) sv_consume(pattern, "\\");
  const char literal = pattern.front();
  pattern.remove_prefix(1);
  return folded(literal, nocase) == folded(c, nocase);
}

void log_mismatch(std::string_view pattern, std::string_view text, bool after_star) {
  const auto first_of = [](std::string_view rest) { return rest.empty() ? ' ' : rest.front(); };
  if (text.empty() && pattern.starts_with('?')) {
    PL_LOG(LOG2_DBG, "Wildcard: anything but nul");
  } else if (text.empty() && pattern.starts_with('[')) {
    PL_LOG(LOG2_DBG, "Character class: No possible match");
  } else {
    PL_LOG(LOG2_DBG, "d=[%c] c=[%c] back_pat=%d return false", first_of(pattern), first_of(text), after_star);
  }
}

bool matches(std::string_view pattern, std::string_view text, bool nocase, bool debug) {
  // Only the last '*' is ever retried: whatever an earlier one could swallow, the later one can too.
  bool after_star = false;
  std::string_view retry_pattern;
  std::string_view retry_text;

  while (!pattern.empty() || !text.empty()) {
    if (sv_consume(pattern, "*")) {
      if (pattern.empty()) return true;
      after_star = true;
      retry_pattern = pattern;
      retry_text = text;
    } else if (std::string_view rest = pattern; !rest.empty() && !text.empty() && take_element(rest, text[0], nocase)) {
      pattern = rest;
      text.remove_prefix(1);
    } else if (after_star && !text.empty()) {
      retry_text.remove_prefix(1);
      pattern = retry_pattern;
      text = retry_text;
    } else {
      if (debug) log_mismatch(pattern, text, after_star);
      return false;
    }
  }
  return true;
}

}  // namespace

bool pl_glob_match(const char* pattern, const char* text, bool nocase, bool debug) {
  return matches(pattern, text, nocase, debug);
}

bool pl_glob_match_list(const char* text, const char* list) { return pl_glob_match_list_imp(text, list, false, false); }

bool pl_glob_match_list_nocase(const char* text, const char* list) {
  return pl_glob_match_list_imp(text, list, true, false);
}

bool pl_glob_match_list_dbg(const char* text, const char* list) {
  return pl_glob_match_list_imp(text, list, false, true);
}

bool pl_glob_match_list_nocase_dbg(const char* text, const char* list) {
  return pl_glob_match_list_imp(text, list, true, true);
}

bool pl_glob_match_list_imp(const char* text, const char* list, bool nocase, bool debug) {
  return std::ranges::any_of(sv_split(list, "|"),
                             [=](std::string_view pattern) { return matches(pattern, text, nocase, debug); });
}
