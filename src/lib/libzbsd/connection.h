// The life of a connection to a zbsd server, and what it knows about that server. handles.h says how calls answer.
#pragma once

#include <cstddef>

#include "libpal/basic/owner.h"
#include "libzbsd/handles.h"

inline constexpr size_t ZBSD_INFO_SIZE = 4096;
inline constexpr char ZBSD_UPGRADE_TEXT[] = "not supported, please upgrade zbsd to the latest version";

int zbsd_cli_init();
int zbsd_cli_uninit();

/// Connects to a zbp:// or zbps:// URL, logs in, agrees on a codec and measures the round trip. Besides the keys of
/// net_open3 it reads write_timeout and pack. `errp` must outlive the connection; `cancel` may be null.
[[nodiscard]] zbsd_cli* zbsd_cli_connect3(const char* url, const net_cancel* cancel, bool login, verr_info* errp);
[[nodiscard]] zbsd_cli* zbsd_cli_connect2(const char* url, const net_cancel* cancel, verr_info* errp);
[[nodiscard]] zbsd_cli* zbsd_cli_connect(const char* url, verr_info* errp);
[[nodiscard]] zbsd_cli* zbsd_cli_connect_no_login(const char* url, verr_info* errp);

/// Frees the connection and its handles. With `send`, and unless it is lost, it first closes them on the server and
/// takes its leave.
int zbsd_cli_exit_imp(zbsd_cli* cli, bool send);
int zbsd_cli_exit(zbsd_cli* cli);
int zbsd_cli_free(zbsd_cli* cli);
/// Sends nothing, and so leaves the error record alone.
using zbsd_cli_ptr = pl_owner<zbsd_cli, zbsd_cli_free>;

/// Whether no request can succeed any more. An error that the server reports never makes it so.
bool zbsd_cli_is_lost(const zbsd_cli* cli);

/// From now on the cancel record that was given at connect cuts the wait for a reply only where it would give the
/// request up (zbsd_cli_gives_up): a request may carry bytes to store. It still keeps a lost request that carries none
/// from being recovered, and must outlive the connection.
void zbsd_cli_narrow_cancel(zbsd_cli* cli);
/// Whether the cancel record asks for an end, and the lost request carries no file's bytes: retrying it, or
/// replacing the connection for it, can then no longer help.
bool zbsd_cli_gives_up(const zbsd_cli* cli);
/// Makes pending and later transfers fail. Any thread may call it.
void zbsd_cli_abort(zbsd_cli* cli);

/// Lines of key=[value]. A text that does not fit leaves the buffer empty.
int zbsd_cli_info(zbsd_handle* handle, char* buf, size_t size);

// These send nothing and, unless they refuse, leave the error record alone.

int zbsd_cli_get_os_type(zbsd_handle* handle, int* out);
int32_t zbsd_cli_get_codec_id(zbsd_handle* handle);
bool zbsd_cli_has_log_path(zbsd_handle* handle);
/// Where the server logs.
const char* zbsd_cli_log_path(zbsd_handle* handle);

/// Whether the server has at least this version.
bool zbsd_cli_server_is(zbsd_handle* handle, const char* version);
/// The same, and when it has not, the error record asks for an upgrade.
[[nodiscard]] bool zbsd_cli_require(zbsd_handle* handle, const char* version);

verrno zbsd_cli_get_errcode(zbsd_handle* handle);
const char* zbsd_cli_get_errstr(zbsd_handle* handle);
int zbsd_cli_get_error(zbsd_handle* handle, verr_info* out);
/// Stores a code without a text of its own. Always answers -1, so that a refusal can be returned.
int zbsd_cli_set_last_errno(zbsd_handle* handle, verrno code);
