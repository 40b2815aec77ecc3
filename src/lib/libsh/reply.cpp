#include "libsh/reply.h"

#include "libnet/conn.h"
#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/string/bounded.h"
#include "libpal/string/replace.h"
#include "libpal/string/view.h"

int libsh_write(net_conn* conn, const char* text) {
  const os_text converted{str_relace(text, "\n", "\r\n")};
  if (!converted) {
    PL_LOG(LOG2_DBG, "str_relace return failed\n");
    return -1;
  }
  return static_cast<int>(net_write(conn, converted.get(), sv_trim_right(converted.get(), " \t\v\f").size()));
}

int libsh_printf(net_conn* conn, const char* fmt, ...) {
  char text[8192];
  va_list args;
  va_start(args, fmt);
  str_vsprintf_s2(text, sizeof text, fmt, args);
  va_end(args);
  return libsh_write(conn, text);
}

int libsh_end_reply(net_conn* conn) { return static_cast<int>(net_put_nul(conn)); }

libsh_ctx libsh_session_on(net_conn* conn, libsh_mode mode) {
  return {
      .mode = mode,
      .conn = conn,
      .printf_proc = libsh_printf,
      .write_proc = libsh_write,
      .end_reply_proc = libsh_end_reply,
  };
}
