// POSIX regular expressions in the extended syntax. A pattern that does not compile, or that repeats so much that it
// would take more memory than a small device has, is logged, and matches nothing.
#pragma once

/// Whether `pattern` matches somewhere in `text`; "^" and "$" also match at line breaks.
bool regmatch(const char* text, const char* pattern);
bool regmatch_icase(const char* text, const char* pattern);

/// A copy of `text` with `replacement`, taken literally, in the place of every match. The caller frees it with os_free.
[[nodiscard]] char* cns_reg(const char* text, const char* pattern, const char* replacement);
