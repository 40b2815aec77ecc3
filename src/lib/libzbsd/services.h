// What a server offers besides files: its settings, its tools, and sums over a file that it works out by itself.
// handles.h says how calls answer. A call with a buffer stores a terminated text, cut to fit, and answers its length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libzbsd/handles.h"

/// Settings are the items of a URL's query.
int zbsd_cli_get_settings(zbsd_handle* handle, char* buf, size_t size);
/// A user and a password among them travel enciphered with the login key.
int zbsd_cli_set_settings(zbsd_handle* handle, const char* settings);
/// Whether the setting "allow_set_readonly" is "0".
int zbsd_cli_readonly_is_fixed(zbsd_handle* handle, bool* out);

/// The block devices. A text that does not fit leaves the buffer empty; success is 0.
int zbsd_cli_lsblk(zbsd_handle* handle, char* buf, size_t size);
int zbsd_cli_disk_scan(zbsd_handle* handle, char* buf, size_t size);
int zbsd_cli_disk_report(zbsd_handle* handle, const char* device, char* buf, size_t size);
int zbsd_cli_disk_test(zbsd_handle* handle, const char* test, const char* device, char* buf, size_t size);
int zbsd_cli_disk_test_abort(zbsd_handle* handle, const char* device, char* buf, size_t size);
int zbsd_cli_tool_command(zbsd_handle* handle, const char* command, char* buf, size_t size);

// The client only forwards the numbers and texts of these sessions.

int zbsd_cli_hash_start(zbsd_file* file, uint32_t first, uint32_t second, uint32_t third, const char* argument);
int zbsd_cli_hash_step(zbsd_handle* handle, int64_t offset, uint32_t len, char* buf, size_t size);
int zbsd_cli_hash_result(zbsd_handle* handle, uint32_t number, char* buf, size_t size);
int zbsd_cli_hash_result2(zbsd_handle* handle, char* buf, size_t size);
/// The largest `first` that the server takes.
int zbsd_cli_hash_limit(zbsd_handle* handle, uint64_t* out);
int zbsd_cli_block_count_start(zbsd_file* file, int first, uint32_t second, int third, const char* argument);
int zbsd_cli_block_count_step(zbsd_handle* handle, int64_t offset, uint32_t len, char* buf, size_t size);
/// Succeeds without a request on a server that has no such setting.
int zbsd_cli_session_set(zbsd_file* file, uint32_t first, uint32_t second);

/// Commands whose meaning is the server's business. The two exchanges store raw bytes, and answer their count.
int zbsd_cli_server_op(zbsd_handle* handle);
int zbsd_cli_exchange(zbsd_handle* handle, const void* data, size_t len, void* out, size_t size);
int zbsd_cli_exchange2(zbsd_handle* handle, const void* data, size_t len, void* out, size_t size);
