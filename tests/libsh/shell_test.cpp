#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <filesystem>

#include "libpal/basic/owner.h"
#include "libpal/os/name_pipe.h"
#include "libpal/vfile/vfile.h"
#include "libsh/commands/commands.h"
#include "libsh/complete.h"
#include "libsh/environment.h"
#include "libsh/interpreter.h"
#include "libsh/loop.h"
#include "libsh/reply.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scoped.h"

namespace {

/// Copies the platform's standard input to its standard output, in brackets; with an argument, only its first byte.
int cmd_wrap(libsh_ctx*, int argc, char**) {
  zbfile_fputc('[', zb_stdout);
  for (int c = 0; (c = zbfile_fgetc(zb_stdin)) >= 0;) {
    zbfile_fputc(c, zb_stdout);
    if (argc > 1) break;
  }
  zbfile_fputc(']', zb_stdout);
  return 0;
}

constexpr libsh_cmd TEST_COMMANDS[] = {
    {.name = "wrap", .handler = cmd_wrap, .description = "Wrap"},
    {.name = "cd", .handler = cmd_cd, .description = "Change directory"},
    {.name = "pwd", .handler = cmd_wrap, .description = "Loses against the built-in command"},
    {},
};

/// With '$' for the byte that ends a reply.
std::string visible(std::string text) {
  std::ranges::replace(text, '\0', '$');
  return text;
}

struct line_case {
  std::string line;
  std::string reply;
  int result = 0;
};

const std::string NOT_FOUND_HINT = "]\r\nType `help` to learn how to use prompt\r\n$";
const std::string TOO_LONG = "error: line too long (at most 4095 characters)\r\n$";

class Shell : public testing::Test {
 protected:
  Shell() {
    libsh_init(nullptr);
    libsh_set_app_cmds(TEST_COMMANDS);
    std::filesystem::current_path(dir.path());
  }
  ~Shell() override {
    libsh_exit();
    std::filesystem::current_path(cwd);
  }

  std::string run(const std::string& line) {
    const output_capture out{STDOUT_FILENO};
    result = libsh_exec_line(&session, line.c_str());
    return visible(out.text());
  }

  /// The lines run in order, in one session.
  void expect_replies(std::initializer_list<line_case> cases) {
    for (const line_case& c : cases) {
      EXPECT_EQ(run(c.line), c.reply) << c.line.substr(0, 80);
      EXPECT_EQ(result, c.result) << c.line.substr(0, 80);
    }
  }

  const library_up library;
  const std::filesystem::path cwd = std::filesystem::current_path();
  temp_dir dir;
  net_conn console{.type = NET_STDIO_TYPE};
  libsh_ctx session = libsh_session_on(&console, STDIO_MODE);
  int result = 0;
};

TEST_F(Shell, SplitsAndRepeatsLines) {
  expect_replies({
      {"", "$"},
      {" echo a ;; echo 'b;c' \"d;e\"", "a\r\n$b;c d;e\r\n$"},
      {" \t", "a\r\n$b;c d;e\r\n$"},
      {"echo a; nope; echo b", "a\r\n$command not found: [nope" + NOT_FOUND_HINT, -12},
      {"", "$"},
      {"unalias nope; echo b", "nope not found\r\n$b\r\n$"},
      {"echo a; echo 'b", "error: unbalanced quote\r\n$", -1},
      {"", "$"},
      {"echo it's", "error: unbalanced quote\r\n$", -1},
      {";", "$"},
      {" ; ;", "$"},
      {"", "$"},
      {"  # it's off; echo a", ""},
      {"#echo a; echo b", ""},
      {"echo a; # echo b", "a\r\n$"},
  });
}

TEST_F(Shell, RefusesWhatDoesNotFit) {
  const std::string longest(LIBSH_MAX_LINE - 1 - 5, 'x');
  expect_replies({
      {"echo " + longest + "  ", longest + "\r\n$"},
      {"echo " + longest + ";", TOO_LONG, -1},
      {"", "$"},
      {"alias x='echo 1'", "$"},
      {"x " + longest, TOO_LONG, -1},
  });
}

TEST_F(Shell, ExpandsAliasesOnceAndListsThemInTableOrder) {
  expect_replies({
      {"alias hi='echo hello' ho=hi s=echo", "$"},
      {"hi there", "hello there\r\n$"},
      {"ho", "command not found: [hi" + NOT_FOUND_HINT, -12},
      {"a hi x=y z", "hi=echo hello\r\nz not found\r\n$", 1},
      {"unalias a hi ho x; a", "$command not found: [a" + NOT_FOUND_HINT, -12},
      {"alias",
       "e=exit\r\ns=echo\r\nc=call\r\nq=quit\r\nsc=show config\r\nsd=show dvar\r\nsi=show info\r\nsl=show llog\r\n"
       "sm=show memory\r\n$"},
      {"unalias -a; alias", "$$"},
  });
}

TEST_F(Shell, KeepsAPrivateEnvironment) {
  EXPECT_STREQ(libsh_getenv("PATH"), std::getenv("PATH"));
  libsh_env_free();
  expect_replies({
      {"AB=1; A=two words; C=3; AB=4", ""},
      {"env", "AB=4\r\nA=two words\r\nC=3\r\n$"},
      {"unset -- A nope; env", "$AB=4\r\nC=3\r\n$"},
      {"unset", "unsetenv: Too few arguments\r\n$", -1},
      {"A =1", "command not found: [A" + NOT_FOUND_HINT, -12},
      {"A= 1", "command not found: [A=" + NOT_FOUND_HINT, -12},
      {"A=1=2", "command not found: [A=1=2" + NOT_FOUND_HINT, -12},
  });
  EXPECT_EQ(std::getenv("AB"), nullptr);
}

TEST_F(Shell, Echoes) {
  expect_replies({
      {"echo a b  'c  d'", "a b c  d\r\n$"},
      {"echo -n a 'b '", "a b$"},
      {R"(echo -e a\tb\101\q\0 c\)", "a\tbA\\q c\\\r\n$"},
      {R"(echo -e a\cb)", "ab$"},
      {R"(echo -e -nE a\tb)", R"(a\tb$)"},
      {"echo -nxe - -n %s", "-nxe - -n %s\r\n$"},
  });
}

TEST_F(Shell, HelpExplainsWithoutRunning) {
  expect_replies({
      {"help pwd", "pwd\r\nPrint working directory\r\n\t-h Display this help\r\n$"},
      {"help exit", "Exit the service program\r\n$"},
      {"? quit", "Quit the current session\r\n$"},
      {"help show", "Show the status of the program\r\n$"},
      {"system3", "system2 \"cmd|cmd2|cmd3\"\r\nExecute a quick shell command\r\n-h: Display this help\r\n$", 1},
  });
  EXPECT_FALSE(session.exit_flag);
  EXPECT_TRUE(run("help nope").starts_with("wrap      \tWrap\r\n"));
  EXPECT_TRUE(contains(run("help"), "?         \tSynonym for `help'\r\n\r\nFor more information"));
}

TEST_F(Shell, OnlyExitRunsTheHook) {
  static int hook_calls = 0;
  libsh_set_exit_hook([] { return ++hook_calls; });
  EXPECT_EQ(run("quit"), "$$");
  EXPECT_TRUE(std::exchange(session.exit_flag, false));
  EXPECT_EQ(hook_calls, 0);
  EXPECT_EQ(run("exit"), "$$");
  EXPECT_TRUE(session.exit_flag);
  EXPECT_EQ(hook_calls, 1);
}

TEST_F(Shell, ChangesDirectory) {
  expect_replies({
      {"HOME=/; cd; pwd", "$/\r\n$"},
      {"cd -; pwd", "$" + dir.path() + "\r\n$"},
      {"cd nope", "cd: nope err: [No such file or directory]\r\n$", -1},
  });
}

TEST_F(Shell, SourcesFiles) {
  write_file("a", "\necho 1\r\n\n  \nnope=\n#echo 2; echo 3\n" + std::string(4095, ' ') + "echo 4\necho 5");
  write_file("self", "source self\nsource self\nsource self\n");
  write_file("ends", "quit\necho late\n");
  expect_replies({
      {"source a", "1\r\n$command not found: [nope=" + NOT_FOUND_HINT + TOO_LONG + "5\r\n$$"},
      {"source nope a", "open:[nope] error:No such file or directory\r\n$", -1},
      {"source .", "open:[.] error:Is a directory\r\n$", -1},
      {"source self", "error: source is nested more than 16 deep\r\n" + std::string(17, '$'), -1},
      {"source ends", "$$$"},
  });
}

TEST_F(Shell, System2RunsAPipelineOfPrograms) {
  write_file("a", "");
  write_file("b", "kept\n");
  expect_replies({
      {"system2 'rm a | cat b'", "kept\n$"},
      {"system2 'echo hi|tr a-z A-Z'", "HI\n$"},
      {"system2 'false || exit 3'", "$", 3},
  });
  EXPECT_FALSE(std::filesystem::exists("a"));
  EXPECT_TRUE(std::filesystem::exists("b"));

  write_file("zbsh", "#!/bin/sh\necho zbsh ran \"$@\"\n");
  chmod("zbsh", 0755);
  const char* const before = getenv("PATH");
  const std::string path = before != nullptr ? before : "";
  const scope_exit restore{[&] { setenv("PATH", path.c_str(), 1); }};
  setenv("PATH", (dir.path() + ":/usr/bin:/bin").c_str(), 1);
  EXPECT_EQ(run("system2 'show info | cat'"), "zbsh ran show info\n$");
}

TEST_F(Shell, System3PipesItsOwnCommandsAndRestoresTheStreams) {
  expect_replies({
      {"system3 'echo a | echo b'", "b\r\n$"},
      {"system3 'echo -n a | wrap | # off | wrap'", "[[a]]$"},
      {"system3 'echo abc | wrap 1 | wrap 1'", "[[]$"},
      {"system3 'wrap'", "[]$"},
      {"system3 'echo a | unset x'", "$"},
      {"system3 'echo a | ls | echo b'", "a\r\n$", -1},
      {"system3 'unalias x | echo b'", "x not found\r\n$", 1},
      {"system3 'system3 pwd'", "error: system3 cannot be nested\r\n$", -1},
      {"echo back", "back\r\n$"},
  });
  const output_capture out{STDOUT_FILENO};
  zbfile_printf("direct");
  zbfile_fflush(zb_stdout);
  EXPECT_EQ(out.text(), "direct");
}

TEST_F(Shell, ShowsSetsAndCalls) {
  EXPECT_TRUE(
      contains(run("si"), std::endian::native == std::endian::big ? "cpu_endian=big\r" : "cpu_endian=little\r"));
  EXPECT_TRUE(contains(run("sm"), "page_size=" + std::to_string(sysconf(_SC_PAGESIZE))));
  EXPECT_FALSE(contains(run("sm"), "N/A"));
  EXPECT_TRUE(contains(run("show"), "show llog -- show last log\r\n"));
  EXPECT_TRUE(contains(run("call"), "call tlog -- Test All log level output\r\n"));
  expect_replies({
      {"show x", "error: The show variable 'x' does not exist\r\n$", -12},
      {"call x", "error: The call func 'x' does not exist\r\n$", -12},
      {"set x 1", "error: The set variable 'x' does not exist\r\n$", -12},
      {"set log.level dbg; sd", "$log.level=dbg\r\n$"},
      {"call tlog; call stack_over", "$$$$"},
  });
  const std::string log = run("sl");
  EXPECT_TRUE(contains(log, "log_crit2"));
  EXPECT_TRUE(contains(log, "stack_size=262144 n_size=221184"));
}

TEST_F(Shell, KeepsPasswordsOutOfTheLog) {
  const output_capture log;
  run("set log.level verb; echo zbp://me:hunter2@host/; zbp://me:hunter2@host/");
  EXPECT_TRUE(contains(log.text(), "cmd=[echo zbp://me:"));
  EXPECT_FALSE(contains(log.text(), "hunter2"));
}

TEST_F(Shell, Completes) {
  const struct {
    std::string line;
    const char* words;
  } cases[] = {
      {"", "wrap cd pwd show set call pwd alias unalias unset echo env source system2 system3 exit quit help ? "},
      {"sy", "system2 system3 "},
      {"show", ""},
      {"show ", "info memory llog dvar "},
      {"call t", "thread_except tlog "},
      {"show info ", ""},
      {"set ", "log.level log.level "},
      {"set log.level d", "dbg "},
      {"set nope ", ""},
      {"set log.level dbg a b c ", ""},
      {"s i", ""},
      {std::string(5000, 'x'), ""},
      {"show " + std::string(5000, 'x'), ""},
  };
  for (const auto& c : cases) {
    std::string words;
    for (const ledit_candidate& offer : ledit_completions_for(c.line.c_str()).candidates) words += offer.word + ' ';
    EXPECT_EQ(words, c.words) << c.line.substr(0, 80);
  }
}

TEST_F(Shell, ServesOneClientAfterAnotherOnANamedPipe) {
  const std::string name = std::filesystem::path{dir.path()}.filename();
  child_process server{[&] { return libsh_pipe_loop(name.c_str()) + libsh_pipe_close(); }};
  const scope_exit remove_fifos{[&] {
    for (const char* const end : {"_0", "_1"}) unlink(("/tmp/" + name + end).c_str());
  }};
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists("/tmp/" + name + "_1"); }));

  const line_case exchanges[] = {
      {"echo a\r\n\r\n\n", "a\r\n$a\r\n$"},
      {std::string(8191, ' ') + "echo tail\necho b\n", TOO_LONG + "b\r\n$"},
      {"echo it's\n;\n", "error: unbalanced quote\r\n$$"},
      {"q\n", "$$"},
  };
  for (const line_case& c : exchanges) {
    const os_name_pipe_cli_ptr client{os_name_pipe_cli_open(name.c_str())};
    ASSERT_TRUE(client);
    os_name_pipe_cli_write(client.get(), c.line.data(), c.line.size());
    std::string reply;
    EXPECT_TRUE(wait_until([&] {
      char bytes[256];
      reply.append(bytes, std::max<ssize_t>(os_name_pipe_cli_read(client.get(), bytes, sizeof bytes, 100), 0));
      return reply.size() >= c.reply.size();
    }));
    EXPECT_EQ(visible(reply), c.reply);
  }
  EXPECT_EQ(server.wait(), 0);
}

TEST_F(Shell, NetworkSessionEndsWithItsPeer) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
  const unique_fd client{ends[0]};
  ASSERT_EQ(write(client.get(), "echo a\n", 7), 7);
  shutdown(client.get(), SHUT_WR);

  EXPECT_EQ(libsh_loop_run(NET_MODE, {.socket = os_socket_from_fd(ends[1])}), 0);
  char reply[16] = "";
  EXPECT_EQ(read(client.get(), reply, sizeof reply), 4);
  EXPECT_STREQ(reply, "a\r\n");
  EXPECT_EQ(libsh_loop_run(static_cast<libsh_mode>(2), {}), -1);
}

}  // namespace
