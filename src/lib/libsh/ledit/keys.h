// Key codes, and the escape sequences that they are decoded from. A plain byte is its own code.
#pragma once

#include "libsh/ledit/raw_mode.h"

constexpr int ledit_ctrl(char key) { return key & 0x1f; }
constexpr int ledit_alt(char key) { return 0x1c00 + key; }

/// ESC [ digit ; modifier last, where the digit and the modifier may be absent.
constexpr int ledit_sequence(int last, int digit = 0, int modifier = 0) {
  return modifier << 24 | digit << 16 | 0x1b00 | last;
}

inline constexpr int LEDIT_KEY_NONE = 0;
inline constexpr int LEDIT_KEY_BACKSPACE = 8;
inline constexpr int LEDIT_KEY_ESC = 0x1b;

inline constexpr int LEDIT_KEY_UP = ledit_sequence('A');
inline constexpr int LEDIT_KEY_DOWN = ledit_sequence('B');
inline constexpr int LEDIT_KEY_RIGHT = ledit_sequence('C');
inline constexpr int LEDIT_KEY_LEFT = ledit_sequence('D');
inline constexpr int LEDIT_KEY_HOME = ledit_sequence('~', '1');
inline constexpr int LEDIT_KEY_INSERT = ledit_sequence('~', '2');
inline constexpr int LEDIT_KEY_DELETE = ledit_sequence('~', '3');
inline constexpr int LEDIT_KEY_END = ledit_sequence('~', '4');
inline constexpr int LEDIT_KEY_PAGE_UP = ledit_sequence('~', '5');
inline constexpr int LEDIT_KEY_PAGE_DOWN = ledit_sequence('~', '6');

inline constexpr int LEDIT_KEY_CTRL_UP = ledit_sequence('A', '1', '5');
inline constexpr int LEDIT_KEY_CTRL_DOWN = ledit_sequence('B', '1', '5');
inline constexpr int LEDIT_KEY_CTRL_RIGHT = ledit_sequence('C', '1', '5');
inline constexpr int LEDIT_KEY_CTRL_LEFT = ledit_sequence('D', '1', '5');
inline constexpr int LEDIT_KEY_CTRL_HOME = ledit_sequence('H', '1', '5');
inline constexpr int LEDIT_KEY_CTRL_END = ledit_sequence('F', '1', '5');
inline constexpr int LEDIT_KEY_CTRL_DELETE = ledit_sequence('~', '3', '5');

inline constexpr int LEDIT_KEY_ALT_UP = ledit_sequence('A', '1', '3');
inline constexpr int LEDIT_KEY_ALT_DOWN = ledit_sequence('B', '1', '3');
inline constexpr int LEDIT_KEY_ALT_RIGHT = ledit_sequence('C', '1', '3');
inline constexpr int LEDIT_KEY_ALT_LEFT = ledit_sequence('D', '1', '3');
inline constexpr int LEDIT_KEY_ALT_HOME = ledit_sequence('H', '1', '3');
inline constexpr int LEDIT_KEY_ALT_END = ledit_sequence('F', '1', '3');
inline constexpr int LEDIT_KEY_ALT_DELETE = ledit_sequence('~', '3', '3');
inline constexpr int LEDIT_KEY_ALT_BACKSPACE = ledit_alt(0x7f);

inline constexpr int LEDIT_KEY_F1 = ledit_sequence('P', 'O');
inline constexpr int LEDIT_KEY_F2 = ledit_sequence('Q', 'O');
inline constexpr int LEDIT_KEY_F3 = ledit_sequence('R', 'O');
inline constexpr int LEDIT_KEY_F4 = ledit_sequence('S', 'O');

/// Decodes what follows an ESC; `first` is its first byte, or 0 to read that too. Answers LEDIT_EOF when input ends.
int ledit_read_key(int first);

/// Terminals spell some keys differently; this answers the one code that stands for each.
int ledit_key_map(int key);
