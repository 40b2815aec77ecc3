/*
 * Puts quotes around words and removes them. The str_quote_if_need family differs only in the set
 * of characters and the kind of quote, and meets in quoted_if_need. The result is built as a
 * string before it is stored, and the in-place forms depend on that, since they pass one buffer as
 * both input and output.
 */
#include "libpal/string/quote.h"

#include "libpal/string/store.h"
#include "libpal/string/view.h"

namespace {

constexpr char WORD_BREAKS[] = " \t;";
constexpr char WORD_BREAKS_AND_VARIABLES[] = " \t$%;";
constexpr char WORD_BREAKS_AND_COMMENT[] = " #;";

std::string quoted(std::string_view text, char quote) { return quote + std::string{text} + quote; }

std::string quoted_if_need(std::string_view word, std::string_view set, char quote) {
  // An empty word gets quotes so that it still stands as a word. One that already starts with the
  // quote is left as it is, whether or not it is closed.
  const bool needs_quotes = word.empty() || (sv_contains_any(word, set) && !word.starts_with(quote));
  return needs_quotes ? quoted(word, quote) : std::string{word};
}

}  // namespace

char* str_quote_if_need_imp(const char* text, const char* set, char quote, char* out, size_t size) {
  return str_stored(out, size, quoted_if_need(sv_of(text), set, quote));
}

char* str_quote_if_need(const char* text, char* out, size_t size) {
  return str_quote_if_need_imp(text, WORD_BREAKS, '"', out, size);
}

char* str_quote_if_need_sq(const char* text, char* out, size_t size) {
  return str_quote_if_need_imp(text, WORD_BREAKS, '\'', out, size);
}

char* str_quote_if_need_var(const char* text, char* out, size_t size) {
  return str_quote_if_need_imp(text, WORD_BREAKS_AND_VARIABLES, '"', out, size);
}

char* str_quote_if_need_var_sq(const char* text, char* out, size_t size) {
  return str_quote_if_need_imp(text, WORD_BREAKS_AND_VARIABLES, '\'', out, size);
}

char* str_quote_if_need_hash(const char* text, char* out, size_t size) {
  return str_quote_if_need_imp(text, WORD_BREAKS_AND_COMMENT, '"', out, size);
}

std::string str_sq_quoted(std::string_view text) { return quoted_if_need(text, WORD_BREAKS, '\''); }

char* str_quote_if_need_inplace(char* text) { return str_quote_if_need(text, text, STR_QUOTE_INPLACE_SIZE); }

char* str_quote_if_need_sq_inplace(char* text) { return str_quote_if_need_sq(text, text, STR_QUOTE_INPLACE_SIZE); }

char* str_quote_shell(const char* text, char* out, size_t size) {
  std::string word;
  // Each round takes a run without single quotes and then a run of them. The first goes into
  // single quotes, where a shell expands nothing; a lone quote becomes \' and a longer run goes
  // into double quotes. So it's becomes 'it'\''s', and a''b becomes 'a'"''"'b'.
  for (std::string_view rest = text; !rest.empty();) {
    if (const std::string_view plain = sv_take_until(rest, "'"); !plain.empty()) word += quoted(plain, '\'');

    const std::string_view quotes = rest.substr(0, rest.find_first_not_of('\''));
    rest.remove_prefix(quotes.size());
    if (quotes.size() == 1) word += "\\'";
    if (quotes.size() > 1) word += quoted(quotes, '"');
  }
  return sv_store(out, size, word) ? out : nullptr;
}

std::string_view sv_unquote_all(std::string_view text) {
  // Repeats until a pass removes nothing, because taking off one layer can expose white space or
  // another layer. The text "' a '" loses both kinds of quotes in the first pass and the inner
  // spaces in the second. An empty text skips the loop.
  for (size_t before = 0; before != text.size();) {
    before = text.size();
    text = sv_unwrap(sv_unwrap(sv_trim(text), '"', '"'), '\'', '\'');
  }
  return text;
}

// The view lies inside text, so the result can be moved to the front of the same buffer.
char* str_unquote_all(char* text) { return str_shrink_to(text, sv_unquote_all(text)); }
