// Shell lines, completed and run. Later parts are the files that they read.
#include "fuzz/outside.h"
#include "libnet/conn.h"
#include "libpal/basic/log.h"
#include "libpal/string/view.h"
#include "libsh/complete.h"
#include "libsh/interpreter.h"
#include "libsh/reply.h"
#include "libsh/state.h"

namespace {

int check_arguments(void* /*session*/, int argc, char** argv) {
  REQUIRE(argc > 0 && sv_of(argv[0]) == "probe" && argv[argc] == nullptr);
  return 0;
}

constexpr fvar PROBE{.name = "probe", .desc = "Checks its arguments", .fn = check_arguments};

}  // namespace

void fuzz(const std::string& text) {
  libsh_init(nullptr);
  // The built-in callables end the process, which is what they are for.
  fvar_mgr_free(std::exchange(g_libsh.callables, fvar_mgr_new()));
  libsh_fvar_add(&PROBE);

  net_conn conn{};
  REQUIRE(net_open_timeout(&conn, "net://mem", 0) == 0);
  libsh_ctx session = libsh_session_on(&conn, NET_MODE);
  for (const std::string_view view : sv_split(text, "\n")) {
    const std::string line{view};
    ledit_completions_for(line.c_str());
    libsh_exec_line(&session, line.c_str());
    REQUIRE(session.conn == &conn && session.end_reply_proc == libsh_end_reply);
  }
  net_close(&conn);
  libsh_exit();
  log2_set_level_name(nullptr, "verb");
}
