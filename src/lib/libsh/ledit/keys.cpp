#include "libsh/ledit/keys.h"

#include <algorithm>
#include <span>

namespace {

struct key_pair {
  int from;
  int to;
};

constexpr key_pair other_spellings[] = {
    {0x7f, LEDIT_KEY_BACKSPACE},
    {ledit_alt(LEDIT_KEY_BACKSPACE), LEDIT_KEY_ALT_BACKSPACE},
    {ledit_sequence('H'), LEDIT_KEY_HOME},
    {ledit_sequence('F'), LEDIT_KEY_END},
    {ledit_sequence('A', '['), LEDIT_KEY_F1},
    {ledit_sequence('B', '['), LEDIT_KEY_F2},
    {ledit_sequence('C', '['), LEDIT_KEY_F3},
    {ledit_sequence('D', '['), LEDIT_KEY_F4},
    {ledit_sequence('A', 'O'), LEDIT_KEY_CTRL_UP},
    {ledit_sequence('B', 'O'), LEDIT_KEY_CTRL_DOWN},
    {ledit_sequence('C', 'O'), LEDIT_KEY_CTRL_RIGHT},
    {ledit_sequence('D', 'O'), LEDIT_KEY_CTRL_LEFT},
};

constexpr key_pair alt_keys[] = {
    {LEDIT_KEY_UP, LEDIT_KEY_ALT_UP},         {LEDIT_KEY_DOWN, LEDIT_KEY_ALT_DOWN},
    {LEDIT_KEY_RIGHT, LEDIT_KEY_ALT_RIGHT},   {LEDIT_KEY_LEFT, LEDIT_KEY_ALT_LEFT},
    {LEDIT_KEY_HOME, LEDIT_KEY_ALT_HOME},     {LEDIT_KEY_END, LEDIT_KEY_ALT_END},
    {LEDIT_KEY_DELETE, LEDIT_KEY_ALT_DELETE},
};

int translate(std::span<const key_pair> table, int key) {
  const auto row = std::ranges::find(table, key, &key_pair::from);
  return row != table.end() ? row->to : key;
}

int ending_with_next_byte(int digit, int modifier = 0) {
  const int last = ledit_getch();
  return last == LEDIT_EOF ? LEDIT_EOF : ledit_sequence(last, digit, modifier);
}

/// Reads an unknown sequence to its end, so that no part of it is taken for typed text.
int skip_sequence(int byte, int key) {
  while (byte >= '0' && byte <= '?') byte = ledit_getch();
  return byte == LEDIT_EOF ? LEDIT_EOF : key;
}

int read_after_bracket() {
  const int first = ledit_getch();
  if (first == LEDIT_EOF) return LEDIT_EOF;
  if (first == '[') return ending_with_next_byte(first);
  if (first < '0' || first > '9') return ledit_sequence(first);

  const int second = ledit_getch();
  if (second == '~') return ledit_sequence(second, first);
  if (second != ';') return skip_sequence(second, first);

  const int modifier = ledit_getch();
  if (modifier != '3' && modifier != '5') return skip_sequence(modifier, LEDIT_KEY_NONE);
  return ending_with_next_byte(first, modifier);
}

int read_sequence(int first) {
  if (first == LEDIT_EOF) return LEDIT_EOF;
  if (first == '[') return read_after_bracket();
  if (first == 'O') return ending_with_next_byte(first);
  return ledit_alt(0) + first;
}

}  // namespace

int ledit_read_key(int first) {
  const ledit_raw_mode raw;
  if (first == 0) first = ledit_getch();
  if (first != LEDIT_KEY_ESC) return read_sequence(first);

  while (first == LEDIT_KEY_ESC) first = ledit_getch();
  return translate(alt_keys, ledit_key_map(read_sequence(first)));
}

int ledit_key_map(int key) { return translate(other_spellings, key); }
