/*
 * Searches, counts and compares in C strings, and copies a few of them. Most searches answer a
 * pointer into the caller's text, or null when there is nothing. The word search is built in two
 * layers: str_find_word_once looks at one occurrence and says where to go on, and find_word
 * repeats it until an occurrence stands alone or the text ends.
 */
#include "libpal/string/search.h"

#include <algorithm>
#include <cstring>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/string/store.h"
#include "libpal/string/view.h"

namespace {

const char* pointer_to(const char* text, size_t at) { return at != std::string_view::npos ? text + at : nullptr; }

// An underscore does not belong to a word, so "foo" is found in "foo_bar".
bool is_word_char(char c) { return ascii_is_letter(c) || ascii_is_digit(c); }

const char* find_word(const char* text, const char* word, bool nocase) {
  // Each round sees only the rest of the text, so the character before that rest is checked here.
  for (const char* from = text; from != nullptr;) {
    const char* const found = str_find_word_once(from, word, &from, nocase);
    // In "foofoo" the second "foo" begins the rest of the text and so looks free on its left; the
    // 'o' before it shows that it is not.
    if (found != nullptr && (found == text || !is_word_char(found[-1]))) return found;
  }
  return nullptr;
}

}  // namespace

bool str_starts_with(const char* text, const char* prefix) { return std::string_view{text}.starts_with(prefix); }

bool str_istarts_with(const char* text, const char* prefix) { return sv_istarts_with(text, prefix); }

bool str_ends_with(const char* text, const char* suffix) { return std::string_view{text}.ends_with(suffix); }

bool str_iends_with(const char* text, const char* suffix) { return sv_iends_with(text, suffix); }

const char* str_istr(const char* text, const char* sub) {
  PL_ASSERT(text != nullptr, "pstr!=NULL");
  PL_ASSERT(sub != nullptr, "psubstr!=NULL");
  return strcasestr(text, sub);
}

const char* str_rstr(const char* text, const char* sub) {
  PL_ASSERT(text != nullptr, "dst");
  PL_ASSERT(sub != nullptr, "src");
  return pointer_to(text, std::string_view{text}.rfind(sub));
}

const char* str_find_word(const char* text, const char* word) { return find_word(text, word, false); }

const char* str_ifind_word(const char* text, const char* word) { return find_word(text, word, true); }

// Null with a set next means that the occurrence is part of a longer word and the search can go on
// behind it. Null with a null next means the end.
const char* str_find_word_once(const char* text, const char* word, const char** next, bool nocase) {
  *next = nullptr;
  const char* const found = nocase ? str_istr(text, word) : std::strstr(text, word);
  // An empty word would match at once without moving next forward, and find_word would never
  // finish.
  if (found == nullptr || *word == '\0') return nullptr;

  *next = found + std::strlen(word);
  const bool stands_alone = (found == text || !is_word_char(found[-1])) && !is_word_char(**next);
  return stands_alone ? found : nullptr;
}

// The order of the set decides, not the position in the text: for "a;b,c" and the set ",;" the
// answer points to the ','.
const char* str_chr_any(const char* text, const char* set) {
  const char* const present = std::strpbrk(set, text);
  return present != nullptr ? std::strchr(text, *present) : nullptr;
}

const char* str_rchr_any(const char* text, const char* set) {
  return pointer_to(text, std::string_view{text}.find_last_of(set));
}

// Counts from 1, so an n of 0 finds nothing.
const char* str_chr_nth(const char* text, char c, size_t n) {
  for (size_t seen = 0; *text != '\0'; ++text) {
    if (*text == c && ++seen == n) return text;
  }
  return nullptr;
}

size_t str_count_chr(const char* text, char c) { return std::ranges::count(std::string_view{text}, c); }

size_t str_count_in_set(const char* text, const char* set) {
  return std::ranges::count_if(std::string_view{text}, [set](char c) { return sv_contains(set, c); });
}

// Also true for an empty text.
bool str_is_all_chr(const char* text, char c) { return sv_trim_left(text, {&c, 1}).empty(); }

// Answers 0 when the word equals a whole item of the list, and -1 otherwise, so the result must
// not be read as a bool.
int str_in_sep_list(const char* word, const char* list, char separator) {
  return std::ranges::count(sv_split(list, {&separator, 1}), std::string_view{word}) > 0 ? 0 : -1;
}

const char* str_skip_nonspace(const char* text) {
  std::string_view rest = text;
  return text + sv_take_until(rest, WHITE_SPACE).size();
}

const char* str_skip_utf8_bom(const char* text) {
  return std::string_view{text}.starts_with(UTF8_BOM) ? text + std::strlen(UTF8_BOM) : text;
}

// Answers where the token ended, which is at the separator or the terminator. The caller has to
// step over the separator: "a,b" stores "a" and answers ",b", and a call on that would store an
// empty token. Null means that the token and its terminator did not fit.
const char* str_ctok(const char* text, const char* separators, char* out, size_t size) {
  const size_t len = std::strcspn(text, separators);
  if (sv_store(out, size, {text, len})) return text + len;

  PL_LOG(LOG2_ERR, "need_len=%zu req_len=%zu head=[%s]\n", len + 1, size, str_masked_head(text).c_str());
  pl_dump_stack();
  return nullptr;
}

// A null a gives null, while a null b counts as empty.
char* str_concat_alloc(const char* a, const char* b) {
  return a != nullptr ? sv_dup(std::string{a}.append(sv_of(b))) : nullptr;
}

char* str_append_chr_alloc(const char* text, char c) {
  return text != nullptr && c != '\0' ? sv_dup(std::string{text} + c) : nullptr;
}

void str_cmp_show_dbg(const char* a, const char* b) {
  const std::string_view left = a;
  const std::string_view right = b;
  // Goes through the length of a: where b is shorter, a space stands for its missing character,
  // and what b has beyond a is not listed.
  for (size_t at = 0; at < left.size(); ++at) {
    const bool in_both = at < right.size();
    if (!in_both || left[at] != right[at]) PL_LOG(LOG2_DBG, "off=%zu %c=%c\n", at, left[at], in_both ? right[at] : ' ');
  }
}
