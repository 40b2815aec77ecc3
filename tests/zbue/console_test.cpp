// The real program's console: on a terminal, through a pipe, and with -e.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <csignal>

#include "support/expect.h"
#include "support/files.h"
#include "support/mount.h"
#include "support/standin.h"
#include "support/terminal.h"

namespace {

// execl() returns only when it fails, and its -1 is then the result of the child.
terminal console_on(int rows, int columns) {
  return {rows, columns, [] { return execl(ZBUE_PROGRAM, "zbue", "-q", nullptr); }};
}

/// What follows the greeting, with '$' for the byte that ends a reply.
std::string replies_in(std::string output) {
  constexpr std::string_view GREETING = "\nType `help` to learn how to use prompt\n";
  if (output.starts_with(GREETING)) output.erase(0, GREETING.size());
  // The expected texts come from string literals, which end at their first NUL when they become
  // strings, so the byte is replaced by a visible one.
  std::ranges::replace(output, '\0', '$');
  return output;
}

run_result run_script(const std::string& script) {
  const temp_dir dir;
  write_file(dir / "script", script);
  // A pipe from cat makes the input neither a terminal nor a file. The status of a pipeline is
  // that of its last command, here the program.
  return run_shell("cat " + dir / "script" + " | " + ZBUE_PROGRAM + " -q");
}

/// The signals that a process handles or ignores.
std::string signal_actions(pid_t pid) {
  return run_shell("grep -E '^Sig(Ign|Cgt)' /proc/" + std::to_string(pid) + "/status").output;
}

// Linux lists each thread of a process as one entry in this directory.
size_t thread_count(pid_t pid) { return list_names("/proc/" + std::to_string(pid) + "/task").size(); }

TEST(Console, EditsAcrossAWrappedLine) {
  terminal term = console_on(24, 16);
  term.type("echo 0123456789");
  // The prompt and 15 characters fill the 16 columns exactly. The cursor must already stand on the
  // next row, so the console has to force the wrap itself.
  ASSERT_TRUE(term.ends_with(">echo 0123456789\n_"));
  term.type("abcdefghijklmnopqrs\033[1;5A");
  // The cursor was behind "qrs", in column 3 of the third row; one row up, column 3 lies behind
  // "abc".
  ASSERT_TRUE(term.ends_with(">echo 0123456789\nabc_defghijklmnop\nqrs"));
  term.type("\033[A\033f XY");
  ASSERT_TRUE(term.ends_with(">echo XY_ 0123456\n789abcdefghijklm\nnopqrs"));
  // Down from column 8 of the first row leads behind "789abcde" in the second. Ctrl-W then deletes
  // the word back to its blank, "0123456789abcde", across the wrap.
  term.type("\033[B\027");
  ASSERT_TRUE(term.ends_with(">echo XY _fghijkl\nmnopqrs"));
  term.type("\r");
  EXPECT_TRUE(term.ends_with(">echo XY fghijkl\nmnopqrs\nXY fghijklmnopqr\ns\n>_"));
}

// Two steps up from the prompt pass "grey" and reach "green", and Ctrl-G drops the line. The
// search ignores case and leaves out "green", so "RE" finds "red" and "grey", numbered anew; 2
// picks "grey", and the last Enter runs it.
TEST(Console, RecallsAndSearchesTheHistory) {
  terminal term = console_on(24, 80);
  for (const std::string word : {"red", "green", "grey"}) {
    term.type("echo " + word + '\r');
    ASSERT_TRUE(term.ends_with('\n' + word + "\n>_"));
  }
  term.type("\033[A\033[A");
  ASSERT_TRUE(term.ends_with(">echo green_"));
  term.type("\007");
  ASSERT_TRUE(term.ends_with("\n>_"));
  term.type("\023RE -green\r2\r\r");
  EXPECT_TRUE(term.ends_with(
      ">echo green\n>\nInput Patterns <F1> help: RE -green\n   1  echo red\n   2  echo grey\nInput history id: 2\n"
      ">echo grey\ngrey\n>_"));
}

TEST(Console, CompletesCommandsAndArguments) {
  terminal term = console_on(24, 80);
  term.type("un\t");
  ASSERT_TRUE(
      term.ends_with(">un\nunalias    Delete the alias set by alias\nunset      Cancel environment variable\n>un_"));
  // Ctrl-U empties the line. The first Tab completes "show" with a blank, the second lists what
  // can follow, and "c" then has one match.
  term.type("\025sh\t\t");
  ASSERT_TRUE(term.ends_with(">show\ninfo        memory      llog        dvar        config      openfile\n>show _"));
  term.type("c\t\r");
  EXPECT_TRUE(term.ends_with(">show config\npanic_dump_dir=\n>_"));
}

TEST(Console, PagesTheHelp) {
  constexpr std::string_view PAUSE = "*** Press <Space> or <Enter> to continue . . ._";
  terminal term = console_on(25, 120);
  const auto help_rows = [&] {
    const std::string screen = term.screen();
    // Counting starts at the last title, so the help shown earlier on the same screen is left out.
    return std::ranges::count(screen.substr(screen.rfind(" Misc Commands")), '\n');
  };
  term.type("\033OP");
  ASSERT_TRUE(term.ends_with(PAUSE));
  // 24 line ends put the pause on row 25, the bottom of the terminal, so no help has scrolled away
  // unread.
  EXPECT_EQ(help_rows(), 24);
  // Space brings another 24 rows, and q ends the help at the next pause.
  term.type(" q");
  ASSERT_TRUE(term.ends_with("\n>_"));
  EXPECT_EQ(help_rows(), 48);

  // This is F1 as the Linux console sends it; "\033OP" above is the form that xterm uses.
  term.type("\033[[A \r\n");
  ASSERT_TRUE(term.ends_with("will just move between lines.\n>_"));
  EXPECT_EQ(help_rows(), 77);
  EXPECT_TRUE(term.shows("\n | Ctrl-B, Left            |  Move back a character.                          |\n"));
}

// A signo of 0 means that the keys alone end the program. Ctrl-C is only a byte in raw mode and
// gives 1, while a real SIGINT gives 0.
TEST(Console, EveryWayOutRestoresTheTerminal) {
  const struct {
    const char* keys;
    int signo;
    int status;
  } cases[] = {
      {"q\r", 0, 0},
      {"\004", 0, 0},
      {"abc\003", 0, 1},
      {"call null\r", 0, 254},
      {"call thread_except\r", 0, 254},
      {"abc", SIGTERM, 0},
      {"abc", SIGINT, 0},
      {"abc", SIGQUIT, 0},
      {"abc", SIGSEGV, 254},
      {"abc", SIGHUP, 0},
      {"abc", SIGUSR1, 128 + SIGUSR1},
      {"abc", SIGALRM, 128 + SIGALRM},
      {"abc", SIGRTMAX, 128 + SIGRTMAX},
  };
  for (const auto& c : cases) {
    terminal term = console_on(24, 80);
    // type() returns only after the terminal was raw, so the signal finds settings that need
    // restoring.
    term.type(c.keys);
    if (c.signo != 0) term.child().signal(c.signo);
    EXPECT_EQ(term.child().wait(), c.status) << term.screen();
    EXPECT_FALSE(term.is_raw()) << c.keys << c.signo;
  }
}

TEST(Console, RunsAScriptFromAPipeToItsEnd) {
  // Blank lines and comments give no reply, and a last line without a line end still runs. A line
  // that is too long gives one error and is dropped whole, so "tail" does not appear. Nothing runs
  // after exit, and a failed command skips the rest of its line.
  const struct {
    std::string script;
    std::string replies;
  } cases[] = {
      {"", ""},
      {"echo a b\r\n\n# echo no; echo no\necho last", "a b\r\n$last\r\n$"},
      {std::string(8191, ' ') + "echo tail\necho next\n",
       "error: line too long (at most 4095 characters)\r\n$next\r\n$"},
      {"umount\nshow openfile\nexit\necho late\n", "OK\r\n$$$$"},
      {"mount /; echo skipped\n", "error: need mount dir log_file=[]\r\n$"},
      {"mount\n", "mount [url]\r\nMount the url as a fuse device\r\nurl: Mount file path and parameters\r\n$"},
  };
  for (const auto& c : cases) {
    const run_result run = run_script(c.script);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(replies_in(run.output), c.replies);
  }
  // The log line about the odd quote comes first; the reply ends all the same.
  const run_result odd = run_script("echo it's\n;\necho next\n");
  EXPECT_TRUE(replies_in(odd.output).ends_with("error: unbalanced quote\r\n$$next\r\n$")) << odd.output;
}

TEST(Console, RunsTheCommandsOfTheCommandLine) {
  // The quoted semicolon does not split the command, and empty commands between semicolons do no
  // harm.
  const run_result run = run_program({ZBUE_PROGRAM, "-q", "-e", "echo 'a;b'; ; call; call tlog; echo c; "});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(replies_in(run.output).starts_with("a;b\r\n$call application commands"));
  EXPECT_TRUE(replies_in(run.output).ends_with("output\r\n$$$c\r\n$"));

  EXPECT_EQ(run_program({ZBUE_PROGRAM, "-e", "echo 'a"}).status, 1);
  EXPECT_EQ(run_program({ZBUE_PROGRAM, "-e", "call thread_except"}).status, 254);
}

// One console mounts three times, and the test unmounts from outside each time. Signal actions and
// threads are noted beforehand and compared after each round, so anything that a mount leaves
// behind shows up; the order of remote and local also covers the change between them.
TEST(Console, MountsAgainAfterAnUnmountFromOutside) {
  const temp_dir volume;
  const mount_point dir;
  terminal term = console_on(24, 200);
  // With the first thread the C library takes a signal for itself, and a sanitizer may start a thread of its own.
  term.type("call stack_over\r");
  ASSERT_TRUE(term.shows("stack_over pass!") && term.ends_with("\n>_"));
  const pid_t pid = term.child().pid();
  const std::string actions = signal_actions(pid);
  const size_t threads = thread_count(pid);

  // A remote volume brings a heartbeat with it.
  const standin_server server{volume.path()};
  for (const std::string name : {"remote", "local", "remote"}) {
    // The file holds the name of the round, so reading it through the mount shows that this
    // round's volume is served and not something older.
    write_file(volume / "file", name);
    term.type("mount " + (name == "remote" ? server.url() : volume.path()) + "?fuse_mount_point=" + dir.path() +
              "; echo " + name + " ended\r");
    ASSERT_TRUE(wait_until([&] { return is_mounted(dir.path()); })) << term.screen();
    EXPECT_EQ(read_file(dir / "file"), name);
    // While the volume is mounted, no prompt appears: the "ended" on the screen is still the typed
    // line, and echo runs only once mount returns.
    EXPECT_TRUE(term.ends_with(" ended\n_"));

    // An unmount fails while the mount is still in use, so it is tried until it succeeds.
    ASSERT_TRUE(wait_until([&] { return umount(dir.path().c_str()) == 0; }));
    ASSERT_TRUE(term.ends_with('\n' + name + " ended\n>_"));
    EXPECT_EQ(signal_actions(pid), actions);
    // Threads may need a moment to end, hence the waiting; fewer than before is fine.
    EXPECT_TRUE(wait_until([&] { return thread_count(pid) <= threads; }));
  }

  // What someone else mounts there afterwards is none of the shell's business.
  ASSERT_EQ(mount("none", dir.path().c_str(), "tmpfs", 0, nullptr), 0);
  term.type("umount; show openfile; exit\r");
  EXPECT_EQ(term.child().wait(), 0);
  // Neither umount nor exit may remove this tmpfs, although it lies on the directory that the
  // console itself used before.
  EXPECT_TRUE(is_mounted(dir.path()));
}

}  // namespace
