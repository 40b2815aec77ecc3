#include "libnet/local.h"

#include <algorithm>
#include <cstdio>

#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/memory/mem_buf.h"
#include "libpal/os/name_pipe.h"

struct net_mem {
  mem_buf buffer;
  size_t read_position;
};

namespace {

constexpr size_t MEM_FIRST_CAPACITY = 4096;

}  // namespace

ssize_t net_stdio_read(net_conn* /*conn*/, void* data, size_t size) { return std::fread(data, 1, size, stdin); }

ssize_t net_stdio_write(net_conn* /*conn*/, const void* data, size_t size) {
  if (std::fwrite(data, 1, size, stdout) != size || std::fflush(stdout) != 0) return -1;
  return size;
}

net_mem* net_mem_new() {
  os_object<net_mem> mem = os_make<net_mem>();
  return mem && mem_buf_init(&mem->buffer, MEM_FIRST_CAPACITY) == 0 ? mem.release() : nullptr;
}

void net_mem_free(net_mem* mem) {
  if (mem != nullptr) mem_buf_fini(&mem->buffer);
  os_delete(mem);
}

ssize_t net_mem_read(net_mem* mem, void* data, size_t size) {
  const size_t count = std::min(size, mem->buffer.len - mem->read_position);
  std::copy_n(mem->buffer.data + mem->read_position, count, static_cast<uint8_t*>(data));
  mem->read_position += count;
  return count;
}

ssize_t net_mem_write(net_mem* mem, const void* data, size_t size) {
  if (std::exchange(mem->read_position, 0) != 0) mem_buf_clear(&mem->buffer);
  if (mem_buf_append(&mem->buffer, data, size) != 0) return -1;
  return size;
}

ssize_t npipe_read(net_conn* conn, void* data, size_t size) {
  if (conn->type == NET_PIPE_CLI_TYPE) {
    return os_name_pipe_cli_read(conn->handle.pipe_cli, data, size, conn->read_timeout_ms);
  }
  if (os_name_pipe_srv_is_closed(conn->handle.pipe_srv)) return -1;

  const ssize_t count = os_name_pipe_srv_read(conn->handle.pipe_srv, data, size, conn->read_timeout_ms);
  if (count >= 0) return count;
  PL_LOG(LOG2_VERB | LOG2_F_ERRNO, "os_name_pipe_srv_read error: ");
  return 0;
}

ssize_t npipe_write(net_conn* conn, const void* data, size_t size) {
  if (conn->type == NET_PIPE_CLI_TYPE) return os_name_pipe_cli_write(conn->handle.pipe_cli, data, size);
  return os_name_pipe_srv_write(conn->handle.pipe_srv, data, size);
}
