// The text being edited and its cursor, apart from any terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The cursor always lies inside the text or at its end, and the text never outgrows `max_length`.
class line_buffer {
 public:
  explicit line_buffer(size_t max_length) : max_length_(max_length) {}

  const std::string& text() const { return text_; }
  size_t cursor() const { return cursor_; }
  size_t end() const { return text_.size(); }
  bool at_end() const { return cursor_ == text_.size(); }

  // Places that the cursor can move to, or that a cut can reach.
  size_t previous_char() const { return cursor_ > 0 ? cursor_ - 1 : 0; }
  size_t next_char() const { return at_end() ? cursor_ : cursor_ + 1; }
  size_t previous_word() const;
  size_t previous_blank() const;
  size_t word_end() const;

  void move_to(size_t place);
  /// Cuts a text that is too long, and puts the cursor at its end.
  void assign(std::string_view text);

  /// Puts `text` in the place of the `count` characters before the cursor; nothing happens when it would not fit.
  void replace_before(size_t count, std::string_view text);
  void insert(std::string_view text) { replace_before(0, text); }
  /// Removes what lies between the cursor and `place`, on either side.
  void erase_to(size_t place);
  /// As erase_to, and keeps what it removes for paste.
  void cut_to(size_t place);
  void paste();

  void upcase_word();
  void downcase_word();
  void capitalize_word();
  void erase_blanks();
  void transpose();

  /// Sets what paste inserts, in every buffer.
  static void keep_for_paste(std::string_view text);

 private:
  size_t word_start() const;
  void convert_word(char (*convert)(char), size_t most);

  size_t max_length_;
  std::string text_;
  size_t cursor_ = 0;
};
