/*
 * Lists a server directory by fetching blocks of newline-ended lines and handing them out one
 * entry at a time. A read takes the next line from what is left of the block and asks the server
 * again once that is used up; an empty line marks the end. A line that cannot be parsed is skipped
 * but remembered, so that the end is then reported as a failure. Seeking moves the server first
 * and then drops the buffered lines.
 */
#include "libzbsd/dir.h"

#include <cinttypes>

#include "libpal/basic/log.h"
#include "libpal/string/view.h"
#include "libzbsd/command.h"
#include "libzbsd/open_handle.h"
#include "libzbsd/reply_text.h"
#include "libzbsd/requests.h"

namespace {

zbsd_status fetch_lines(zbsd_dir* dir) {
  zbsd_cli* const cli = dir->cli;
  if (!dir->listing) dir->listing = os_alloc_array<char>(cli->block_size);
  if (!dir->listing) return ZBSD_MEMORY_ERROR;

  const zbsd_status status = cli_readdir(cli, dir->fd, {dir->listing.get(), cli->block_size}, &dir->unread);
  // A server error is an answer like any other and leaves the stream in step; after other failures
  // the stream is closed.
  if (status != ZBSD_OK && status != ZBSD_SERVER_ERROR) {
    // The server may have moved on past lines that never arrived.
    dir->damaged = true;
    if (cli->stream_open) cli_close_stream(cli);
  }
  return status;
}

void log_bad_text(std::string_view text) {
  PL_LOG(LOG2_ERR, "error: info=[%.*s]\n", static_cast<int>(text.size()), text.data());
}

/// Leaves `entry` null at the end of the listing.
zbsd_status next_entry(zbsd_dir* dir, os_dirent** entry) {
  const bool second_generation = dir->cli->server.has_stat2;
  for (;;) {
    if (dir->unread.empty()) {
      if (const zbsd_status status = fetch_lines(dir); status != ZBSD_OK) return status;
    }
    const sv_halves line = sv_cut(dir->unread, '\n');
    // Text without a newline stays unread, so the next call fails again without asking the server.
    if (!line.found) {
      log_bad_text(dir->unread);
      return ZBSD_DATA_ERROR;
    }
    // The empty line is not consumed: further calls meet it again and answer the same until a
    // seek.
    if (line.before.empty()) return dir->damaged ? ZBSD_DATA_ERROR : ZBSD_OK;

    // The line counts as passed before it is parsed, so a bad one still moves the position.
    dir->unread = line.after;
    ++dir->position;
    if (zbsd_parse_listing_line(line.before, second_generation, &dir->entry)) break;
    log_bad_text(line.before);
    dir->damaged = true;
    // A server that sends nothing but such lines must not keep the caller here for ever.
    if (dir->unread.empty()) return ZBSD_DATA_ERROR;
  }

  if (!second_generation) zbsd_complete_old_stat(dir->path, dir->entry.name, &dir->entry.stat);
  *entry = &dir->entry;
  return ZBSD_OK;
}

}  // namespace

zbsd_dir* zbsd_cli_opendir2(zbsd_handle* handle, const char* path, const char* pattern) {
  zbsd_cli* const cli = cli_get_ctx(handle);
  if (cli == nullptr) return nullptr;
  return cli_open_handle(cli, cli->dirs, ZBSD_HANDLE_DIR, path,
                         [&](zbsd_cli*, uint64_t* fd) { return cli_opendir(cli, path, pattern, fd); });
}

zbsd_dir* zbsd_cli_opendir(zbsd_handle* handle, const char* path) { return zbsd_cli_opendir2(handle, path, nullptr); }

int zbsd_cli_closedir(zbsd_dir* dir) { return cli_close_handle(dir, &zbsd_cli::dirs, cli_closedir); }

os_dirent* zbsd_cli_readdir(zbsd_dir* dir) {
  os_dirent* entry = nullptr;
  cli_run(dir, [&](zbsd_cli*, uint64_t) { return next_entry(dir, &entry); });
  return entry;
}

int64_t zbsd_cli_telldir(zbsd_dir* dir) {
  return cli_get_ctx(dir) != nullptr ? static_cast<int64_t>(dir->position) : -1;
}

int zbsd_cli_seekdir(zbsd_dir* dir, uint64_t position) {
  if (zbsd_cli_query(dir, ZBSD_IOCTL2_SEEKDIR, zbsd_command_text{"%" PRIu64, position}) != 0) return -1;
  dir->position = position;
  dir->unread = {};
  // The skipped line may lie before any other target, so the mark is cleared only by a restart
  // from 0.
  if (position == 0) dir->damaged = false;
  return 0;
}
