// The one strict step at the end of a text that was put together elsewhere, so that an overflow never leaves a piece.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The start of an over-long text, with secrets masked, as a log line may quote it.
std::string str_masked_head(std::string_view text);

/// Whether `text` and a NUL fit `size` bytes. If not, logs the start of it and sets ERANGE.
[[nodiscard]] bool str_check_room(size_t size, std::string_view text);
/// The same for a text that the log must not show, or not without its context.
[[nodiscard]] bool str_check_room(size_t size, std::string_view text, std::string_view shown);

// `text` may lie inside `dest`.

/// Answers 0, or -1 with `dest` as it was.
int str_store_or_keep(char* dest, size_t size, std::string_view text);
/// Answers 0, or -1 with `dest` empty.
int str_store_or_clear(char* dest, size_t size, std::string_view text);
/// The same, answering `dest`.
char* str_stored(char* dest, size_t size, std::string_view text);

/// Makes `text` a result that is known to be no longer than it. Answers `text`.
char* str_shrink_to(char* text, std::string_view result);
