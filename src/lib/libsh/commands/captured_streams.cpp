#include "libsh/commands/captured_streams.h"

#include "libpal/os/fd_table.h"
#include "libpal/os/file.h"
#include "libpal/vfile/vfile.h"

namespace {

ssize_t read_input(os_handle reader, void* data, size_t size) {
  return mem_reader_read(reinterpret_cast<mem_reader*>(reader), data, size);
}

ssize_t write_output(os_handle writer, const void* data, size_t size) {
  return mem_writer_write(reinterpret_cast<mem_writer*>(writer), data, size);
}

/// Nothing that the buffered streams hold may cross over to another source or destination.
void settle_buffered_streams() {
  zbfile_fflush(zb_stdout);
  zbfile_fflush(zb_stderr);
  zbfile_init_std_env();
}

}  // namespace

captured_streams::captured_streams(libsh_ctx* session) : session_(session) {
  if (!*this) return;
  zbfile_check_api();
  zbfile_fflush(nullptr);
  os_file_set_std_fd_proc(g_os_stdin, reinterpret_cast<os_handle>(input_.get()), read_input, nullptr);
  os_file_set_std_fd_proc(g_os_stdout, reinterpret_cast<os_handle>(output_.get()), nullptr, write_output);
  os_file_set_std_fd_proc(g_os_stderr, reinterpret_cast<os_handle>(errors_.get()), nullptr, write_output);
  settle_buffered_streams();

  if (session_->mode == STDIO_MODE) session_->conn = &reply_conn_;
  session_->end_reply_proc = [](net_conn*) { return 0; };
}

captured_streams::~captured_streams() {
  if (!*this) return;
  settle_buffered_streams();
  os_file_reset_std_fd_proc();
  session_->conn = own_conn_;
  session_->end_reply_proc = own_end_reply_;
}

void captured_streams::next_stage() {
  collect();
  mem_reader_load(input_.get(), output_.get());
  mem_writer_clear(errors_.get());
}

void captured_streams::take(char** out, char** err) {
  collect();
  mem_writer_detach(output_.get(), out);
  mem_writer_detach(errors_.get(), err);
}

void captured_streams::collect() {
  settle_buffered_streams();
  char chunk[4096];
  for (ssize_t got = 0; (got = net_mem_read(replies_.get(), chunk, sizeof chunk)) > 0;) {
    mem_writer_write(output_.get(), chunk, got);
  }
}
