// A buffered stream with the contracts of stdio, over a file, a text in memory, a command's output or a descriptor.
//
// Every call takes the stream's lock, so threads may share one. A stream that is null or closed stops the process.
// A stream opened without "b" is a text: its reads drop every carriage return.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "libpal/basic/owner.h"

struct VFILE;
struct os_file;

/// Open from zbfile_init to zbfile_exit. Closing one makes it null, and leaves its descriptor open.
extern VFILE* zb_stdin;
extern VFILE* zb_stdout;
extern VFILE* zb_stderr;

/// Share codes. Any other fails an open; no local back-end acts on them.
inline constexpr int ZBFILE_DENY_ALL = 16;
inline constexpr int ZBFILE_DENY_WRITE = 32;
inline constexpr int ZBFILE_DENY_READ = 48;
inline constexpr int ZBFILE_DENY_NONE = 64;
inline constexpr int ZBFILE_SECURE = 128;

int zbfile_init();
/// Flushes every stream and closes the standard ones. Other streams stay usable.
int zbfile_exit();
/// Starts the platform library, with a warning, when nobody has.
void zbfile_check_api();
/// Opens any standard stream that was closed, and seeks zb_stdin to its start.
void zbfile_init_std_env();
/// Puts the standard stream 0, 1 or 2 on another file, which stays the caller's. Pending output goes to the old one.
int zbfile_set_std_handle(int index, os_file* file);
/// The buffer size of the streams that are opened from now on.
void zbfile_set_rw_bsize(size_t size);

/// `url` is a path or a URL: a query after '?' is no part of the name. The mode is "r", "w" or "a", then "+" and "b".
/// Opening to write makes missing parent directories. A failure answers null with errno.
[[nodiscard]] VFILE* zbfile_fopen(const char* url, const char* mode);
[[nodiscard]] VFILE* zbfile_fsopen(const char* url, const char* mode, int share);
/// Reads `text`, which is not copied.
[[nodiscard]] VFILE* zbfile_open_str(const char* text);
/// Runs a shell command to its end, and reads its output, or its errors when it printed nothing else.
[[nodiscard]] VFILE* zbfile_popen(const char* command, const char* mode);
/// A nameless file for writing and reading, gone when it is closed.
[[nodiscard]] VFILE* zbfile_tmpfile();
/// On success the stream owns the descriptor.
[[nodiscard]] VFILE* zbfile_fdopen(int fd, const char* mode);
/// Puts `f` on another file and answers it. After a failure `f` is closed.
[[nodiscard]] VFILE* zbfile_freopen(const char* url, const char* mode, VFILE* f);

/// Flushes and closes. Answers 0, or -1 when either failed; the stream is gone in both cases.
int zbfile_fclose(VFILE* f);
using vfile_ptr = pl_owner<VFILE, zbfile_fclose>;

/// A failed write sets the error flag, and drops what was pending.
size_t zbfile_fwrite(const void* data, size_t size, size_t count, VFILE* f);
int zbfile_fputc(int c, VFILE* f);
/// Writes the text and a line end. Answers 0 or EOF.
int zbfile_fputs_nl(const char* text, VFILE* f);
[[gnu::format(printf, 2, 3)]] int zbfile_fprintf(VFILE* f, const char* fmt, ...);
int zbfile_putchar(int c);
int zbfile_puts(const char* text);
[[gnu::format(printf, 1, 2)]] int zbfile_printf(const char* fmt, ...);
/// Hands pending bytes to the driver; it does not sync the disk. Null flushes every stream. Answers 0 or -1.
int zbfile_fflush(VFILE* f);

size_t zbfile_fread(void* data, size_t size, size_t count, VFILE* f);
int zbfile_fgetc(VFILE* f);
char* zbfile_fgets(char* buf, int size, VFILE* f);
/// Eight bytes can always be put back.
int zbfile_ungetc(int c, VFILE* f);
/// Reads a line into `*line`, a block of `*capacity` bytes from os_malloc or null, which it grows. Answers the length,
/// or -1 at the end and on failure.
ssize_t zbfile_getline(char** line, size_t* capacity, VFILE* f);
int zbfile_getchar();
char* zbfile_gets(char* buf, int size);

int zbfile_fseek(VFILE* f, int64_t offset, int whence);
int zbfile_fsetpos(VFILE* f, const int64_t* position);
void zbfile_rewind(VFILE* f);
int64_t zbfile_ftell(VFILE* f);
int64_t zbfile_ftello(VFILE* f);
int zbfile_fgetpos(VFILE* f, int64_t* position);
/// Goes to the start of the text, past a UTF-8 byte-order mark if there is one. A stream that cannot seek starts where
/// it stands, and loses nothing. Answers 0 or -1.
int zbfile_skip_bom(VFILE* f);

bool zbfile_feof(VFILE* f);
bool zbfile_ferror(VFILE* f);
void zbfile_clearerr(VFILE* f);
/// The descriptor under the stream; -1 when it stands on none, and 0 for a standard stream without a file.
int zbfile_fileno(VFILE* f);
