// What files and directories share: how a connection comes to own one, and lets go of it.
#pragma once

#include <vector>

#include "libzbsd/connection.h"
#include "libzbsd/transport.h"

/// Makes a handle, and lists it in `owner` when `request(cli, &fd)` has opened it on the server.
template <typename T, typename Request>
T* cli_open_handle(zbsd_cli* cli, std::vector<os_object<T>>& owner, zbsd_handle_type type, const char* path,
                   const Request& request) {
  os_object<T> handle = os_make<T>();
  if (zbsd_cli_set_last_error(cli, handle ? request(cli, &handle->fd) : ZBSD_MEMORY_ERROR) != 0) return nullptr;
  handle->type = type;
  handle->cli = cli;
  handle->path = path;
  return owner.emplace_back(std::move(handle)).get();
}

/// Frees the handle, whatever becomes of the request. A lost connection has nothing left to close.
template <typename T>
int cli_close_handle(T* handle, std::vector<os_object<T>> zbsd_cli::*owner,
                     zbsd_status (*request)(zbsd_cli*, uint64_t)) {
  return cli_run(handle, [&](zbsd_cli* cli, uint64_t fd) {
    std::erase_if(cli->*owner, [&](const os_object<T>& listed) { return listed.get() == handle; });
    return zbsd_cli_is_lost(cli) ? ZBSD_OK : request(cli, fd);
  });
}
