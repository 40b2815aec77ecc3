/*
 * Runs the line editor in a child process on a terminal of a chosen size, types raw key bytes and
 * compares the screen, in which an underscore marks the cursor. Most tests pass a table of keys
 * and expected lines to a helper that abandons the line after each case, so cases share what
 * outlives a line, such as the cut text and the history. History and completion belong to the
 * process, so a test prepares them before it starts the terminal. The last tests call the history
 * directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

#include "libpal/basic/owner.h"
#include "libsh/ledit/completion.h"
#include "libsh/ledit/history.h"
#include "libsh/ledit/ledit.h"
#include "libsh/ledit/screen.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/terminal.h"

namespace {

/// Shows every accepted line in brackets. Ends with status 0 at the end of input.
int echo_lines(size_t size) {
  std::vector<char> line(size);
  for (;;) {
    // A null with EAGAIN means that this line was abandoned, and the loop prompts again. With
    // another error the input has ended.
    if (ledit_readline(">", line.data(), size) != nullptr) {
      std::printf("[%.60s]\n", line.data());
    } else if (errno != EAGAIN) {
      return 0;
    }
  }
}

terminal editor_on(int rows, int columns, size_t line_size = 8192) {
  // The size is captured by value because the function runs in the child, after this call has
  // returned.
  return {rows, columns, [line_size] { return echo_lines(line_size); }};
}

struct keys_case {
  const char* keys;
  const char* line;  ///< With '_' at the cursor.
};

/// Each case starts on an empty line.
void expect_lines(terminal& term, std::initializer_list<keys_case> cases) {
  for (const keys_case& c : cases) {
    term.type(c.keys);
    ASSERT_TRUE(term.ends_with(std::string{'>'} + c.line)) << testing::PrintToString(c.keys);
    // Ctrl-G abandons the line without returning it. The new prompt must be there before the next
    // keys are typed, or they would be judged against the old line.
    term.type("\007");
    ASSERT_TRUE(term.ends_with("\n>_"));
  }
}

/// For a test that uses the history, which belongs to the process: it starts empty and is left empty.
class empty_history {
 public:
  empty_history() { ledit_history_clear(); }
  // Not copyable, because a copy's destructor would clear the history in the middle of a test.
  empty_history(const empty_history&) = delete;
  empty_history& operator=(const empty_history&) = delete;
  ~empty_history() { ledit_history_clear(); }
};

void remember_lines(int count) {
  for (int i = 1; i <= count; ++i) ledit_history_remember("line " + std::to_string(i));
}

std::string history_matching(const char* patterns) {
  const output_capture out{STDOUT_FILENO};
  ledit_history_show(stdout, false, patterns, 0, false);
  // The text waits in the stdio buffer until it is flushed, and the capture sees only what reaches
  // the descriptor.
  std::fflush(stdout);
  return out.text();
}

TEST(Editor, KeysMoveAndEdit) {
  terminal term = editor_on(24, 80);
  // The fourth case starts with keys that have nothing to act on, and its final Ctrl-D at the end
  // of a line that is not empty does not end the input. Ctrl-T swaps the letters around the
  // cursor, or the last two at the end of a word, but leaves a space alone. In the last case
  // unknown keys and the bytes of a non-ASCII letter vanish whole, so just a and z remain.
  expect_lines(term, {
                         {"abc\002\033[D", "a_bc"},
                         {"abc\001\006\033[C", "ab_c"},
                         {"abc\033[Hx\033[Fy\033[1~\033[4~", "xabcy_"},
                         {"\002\177\033[3~\024a\006\004", "a_"},
                         {"one two-3 \033b\033B", "one _two-3"},
                         {"one two 3\033[1;5D\033[1;3D\033\033[D\033OC", "one_ two 3"},
                         {"one, two\001\033f\033[1;5C", "one, two_"},
                         {"one two 3 4\001\033F\033[1;3C\033\033[C", "one two 3_ 4"},
                         {"abcd\177\010", "ab_"},
                         {"abcd\001\004\033[3~", "_cd"},
                         {"one two THREE\001\033u\033c\033L", "ONE Two three_"},
                         {"a   b\002\002\033\\", "a_b"},
                         {"abc\002\002\024", "ba_c"},
                         {"abc\024", "acb_"},
                         {"ab c\002\002\024", "ba_ c"},
                         {"a b\024", "a b_"},
                         {"abc\033rx", "x_"},
                         {"a\033[15~\033[1;2C\033x\033[200~\xc3\xa9z", "az_"},
                     });
}

TEST(Editor, CutsArePastedAgain) {
  terminal term = editor_on(24, 80);
  // The second case cuts nothing at the end of its line, so it pastes the cd of the first. Escape
  // with backspace cuts back to a slash, while Ctrl-W takes the whole word up to the space before
  // it, including the space behind it.
  expect_lines(term, {
                         {"abcd\002\002\013\001\031", "cd_ab"},
                         {"x\013\026", "xcd_"},
                         {"abcd\002\025\005\033[2~", "dabc_"},
                         {"abcd\002\030\031\031", "abcdabcd_"},
                         {"ls /a/bc/\033\177", "ls /a/_"},
                         {"ls /a/bc\037\037", "ls /_"},
                         {"ls /a/bc \027x\031", "ls x/a/bc _"},
                         {"a b c d\001\033d\033[3;5~\033\033[3~", "_ d"},
                         {"abcd\002\033[1;5F\002\033\033[H", "_c"},
                         {"abcd\002\002\033[1;3F\031\031", "abcdcd_"},
                         {"abcd\002\002\033\033[4~\001\031", "cd_ab"},
                         {"abcd\002\002\033\033[F\001\031", "cd_ab"},
                         {"abcd\002\033[1;5H\005\031", "dabc_"},
                         {"abcd\002\033[1;3H\005\031", "dabc_"},
                         {"a b c\001\033[3;3~\031\031", "aa_ b c"},
                     });
}

TEST(Editor, MovesBetweenTheRowsOfAWrappedLine) {
  terminal term = editor_on(24, 10);
  // The prompt takes one column, so the first row holds 9 letters and the next ones 10. From the
  // end, which is column 1 of the third row, one step up lands behind the j and two land at the
  // start of the line. Steps beyond the last row change nothing.
  expect_lines(term, {
                         {"abcdefghijklmnopqrst\033[1;3AX", "abcdefghi\njX_klmnopqr\nst"},
                         {"abcdefghijklmnopqrst\033\033[A\033\033[AX", "X_abcdefgh\nijklmnopqr\nst"},
                         {"abcdefghijklmnopqrst\001\033[1;3B\033\033[BX", "abcdefghi\njklmnopqrs\ntX_"},
                         {"abcdefghijklmnopqrst\001\033[1;5B\033[1;5B\033[1;5BX", "abcdefghi\njklmnopqrs\ntX_"},
                     });
}

TEST(Editor, ShowsTheBytesOfEachKeyUntilCtrlC) {
  terminal term = editor_on(24, 80);
  term.type("ab\036x\001\033\003");
  EXPECT_TRUE(
      term.ends_with(">ab\nEnter keyboard debug mode, <Ctrl-C> to exit debug\n120 0x78 (x)\n  1 0x01 ( )\n"
                     " 27 0x1b ( )\n>ab_"));
}

TEST(Editor, FullLineIgnoresKeysAndPastes) {
  terminal term = editor_on(24, 80, 6);
  // Six bytes hold 5 letters and the terminator. The second paste would make 6 letters and is
  // ignored as a whole, not cut to fit, so there is still room for the x.
  expect_lines(term, {{"abcdefg\001", "_abcde"}, {"abc\025\031\031x", "abcx_"}});
}

TEST(Editor, BrowsesTheNewest256Lines) {
  const empty_history history;
  // Of 300 lines the numbers 45 to 300 can be reached, since 300 - 256 + 1 = 45. Going further
  // back stays on the oldest. The unfinished draft returns after the newest line, with the cursor
  // at its end.
  remember_lines(300);
  terminal term = editor_on(24, 80);
  expect_lines(term, {
                         {"\033[A\020\020\016", "line 299_"},
                         {"\033<\020\020", "line 45_"},
                         {"draft\033[5~\033[6~x", "draftx_"},
                         {"draft\033<\033>x", "draftx_"},
                         {"draft\002\033[A\033[B\033[B!", "draft!_"},
                     });
}

TEST(Editor, ShortHistoryEndsAtItsFirstLine) {
  const empty_history history;
  terminal term = editor_on(24, 80);
  // With no history the keys for the oldest and previous line leave the typed text alone.
  expect_lines(term, {{"x\033<\020y", "xy_"}});
  for (const char* const line : {"first \r", "ls\r", "ls\r", "history\r"}) {
    term.type(line);
    ASSERT_TRUE(term.ends_with("]\n>_"));
  }
  expect_lines(term, {{"\033<\020", "first_"}});

  term.type("\033OQ");
  // The space after first is gone, the repeated ls is stored once, and the history command itself
  // is not stored.
  EXPECT_TRUE(term.ends_with(">\n   1  first\n   2  ls\n>_"));
  // The y confirms. The line recalled just before is gone too, and browsing the emptied history
  // adds nothing to the exclamation mark.
  term.type("\020\033ORy\020\033<!");
  EXPECT_TRUE(term.ends_with("!!! Confirm to clear history [y]:\nHistory are cleared!\n>!_"));
}

TEST(Editor, SearchKeepsTheLineUnlessAValidIdIsGiven) {
  const empty_history history;
  remember_lines(12);
  terminal term = editor_on(24, 80);
  expect_lines(term, {
                         {"x\0221 -0\r2\r", "line 11_"},
                         {"\023\031\r3\r", "line 12_"},
                         {"7\033OS\r\r", "line 7_"},
                         {"a\022line\r-1\r", "a_"},
                         {"b\022line\r13\r", "b_"},
                         {"c\022line\r\r", "c_"},
                         {"d\022nothing\r", "d_"},
                         {"e\022\007", "e_"},
                     });
  EXPECT_TRUE(term.shows("Invalid history id: -1\n"));

  term.type("\022\033OP");
  EXPECT_TRUE(term.shows(
      "Input Patterns <F1> help:\nPatterns are separated by ' ', patter match is case insensitive:\n"
      "  (Hint: use Ctrl-Y/Ctrl-V/Insert to paste last paterns)\n    select:   choose line including 'select'\n"
      "    -select:  choose line excluding 'select'\n"));
  EXPECT_TRUE(term.ends_with("but neither 'order by' nor 'limit'\nInput Patterns <F1> help: _"));
  // Leaves the pattern prompt, which the help had shown again, and returns to an ordinary line.
  term.type("\007");
  ASSERT_TRUE(term.ends_with("\n>_"));

  // A line of 8000 letters serves as the pattern, and afterwards the editor must still clear it
  // and accept a new letter.
  term.type(std::string(8000, 'x') + "\033OS\r\033rz");
  EXPECT_TRUE(term.ends_with("z_"));
}

TEST(Editor, ListsCandidatesInColumnsBelowTheHint) {
  // The callback is registered for the process, so it is removed even if an assertion ends the
  // test early.
  const scope_exit unregister{[] { ledit_completion_register(nullptr); }};
  ledit_completion_register([](const char*, ledit_completions* completions) {
    ledit_hints_set(completions, "a name");
    for (const char* const word : {"Alpha1", "alpha22", "ALPHA3"}) ledit_completion_add(completions, word, nullptr);
  });
  terminal term = editor_on(24, 24);
  term.type("go a\t");
  // The candidates agree on alpha if letter case is ignored, and the typed a is replaced by the
  // first one's spelling. The longest has 7 letters and a column takes 11 places, so two fit in
  // the width of 24.
  EXPECT_TRUE(term.ends_with(">go Alpha\nPlease input: a name\nAlpha1     alpha22\nALPHA3\n>go Alpha_"));
  // These only list, whatever the candidates have in common.
  for (const char* const keys : {"\025a\033=", "\025a\033?"}) {
    term.type(keys);
    EXPECT_TRUE(term.ends_with(">a\nPlease input: a name\nAlpha1     alpha22\nALPHA3\n>a_"));
  }
}

TEST(Editor, RedrawsAtTheNewWidth) {
  terminal term = editor_on(24, 40);
  term.type("abcdef");
  ASSERT_TRUE(term.ends_with(">abcdef_"));
  term.resize(10);
  term.type("ghijkl\001");
  // The row drawn at 40 columns is laid out again for 10: 9 letters behind the prompt, the rest
  // below.
  EXPECT_TRUE(term.ends_with(">_abcdefghi\njkl"));
}

TEST(Editor, HangUpIsTheEndOfInputAndDropsTheLine) {
  // For the editor's process, which must live on to see the end of its input.
  const auto before = std::signal(SIGHUP, SIG_IGN);
  const scope_exit restore{[before] { std::signal(SIGHUP, before); }};
  // The input ends in a plain line, inside an unfinished escape sequence, in the key display,
  // after the help key and in the search prompt. None of these may wait for more keys or return
  // the half line.
  for (const char* const keys : {"half", "half\033[", "\036", "\033OP", "\022"}) {
    terminal term{10, 80, [] {
                    char line[64];
                    return ledit_readline(">", line, sizeof line) == nullptr && errno != EAGAIN ? 0 : 1;
                  }};
    term.type(keys);
    term.hang_up();
    EXPECT_EQ(term.child().wait(), 0) << testing::PrintToString(keys);
  }
}

TEST(Editor, SuspendsWithTheTerminalCooked) {
  terminal term = editor_on(24, 80);
  term.type("abc\032");
  int status = 0;
  // WUNTRACED also reports a stopped child, so the terminal's mode is examined after the editor
  // has really suspended itself.
  ASSERT_EQ(waitpid(term.child().pid(), &status, WUNTRACED), term.child().pid());
  EXPECT_FALSE(term.is_raw());
  term.child().signal(SIGCONT);
  term.type("d");
  // After continuing, the editor draws the line again below the old one and has kept its text.
  EXPECT_TRUE(term.ends_with(">abc\n>abcd_"));
}

TEST(Editor, ReadsTheCursorPosition) {
  terminal term{24, 80, [] {
                  int row = 0;
                  int column = 0;
                  return ledit_cursor_get(&row, &column) == 0 ? row * 10 + column : -1;
                }};
  // The terminal's reply counts from 1 and the result from 0, so row 5 and column 8 give 4 * 10 +
  // 7 = 47.
  term.type("\033[5;8R");
  EXPECT_EQ(term.child().wait(), 47);
}

TEST(History, PatternsIncludeAndExcludeInAnyLetterCase) {
  const empty_history history;
  for (const char* const line : {"SELECT FROM t WHERE x", "select from t where x limit 1", "select a from t"}) {
    ledit_history_remember(line);
  }
  // Quotes keep words together, so the line with an a between select and from does not match. The
  // second line is excluded by its limit.
  EXPECT_EQ(history_matching(R"("select from" where -"order by" -limit)"), "SELECT FROM t WHERE x\n");
  // A lone minus and an empty pattern are ignored. If the empty one counted as contained in any
  // text, it could not be told from a real condition.
  EXPECT_EQ(history_matching(R"(  - "" -"Select From)"), "select a from t\n");
}

TEST(History, IsSavedPrivatelyAndLoadedInOrder) {
  const empty_history history;
  const temp_dir dir;
  // One line ends in a carriage return, one is empty, one is too long and the last has no newline.
  // The carriage return is dropped, the empty and the long line are skipped, and the last is kept.
  write_file(dir / "in", "one\r\n\n" + std::string(5000, 'x') + "\ntwo");
  ASSERT_EQ(ledit_history_load((dir / "in").c_str()), 0);
  ASSERT_EQ(ledit_history_save((dir / "out").c_str()), 0);
  EXPECT_EQ(read_file(dir / "out"), "one\ntwo\n");

  struct stat status {};
  stat((dir / "out").c_str(), &status);
  // Neither the group nor others may have any access, as history lines can hold private input.
  EXPECT_EQ(status.st_mode & 077, 0U);
  EXPECT_EQ(ledit_history_load((dir / "missing").c_str()), -1);
  // This device can be opened, so the failure comes from writing and must not be lost when the
  // file is closed.
  EXPECT_EQ(ledit_history_save("/dev/full"), -1);
}

}  // namespace
