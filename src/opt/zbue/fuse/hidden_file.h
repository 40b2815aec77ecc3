// Private: keeps the file that a failed rename was to replace.
//
// When that file is open, the library first moves it to a hidden name, which it removes at the last close. It does not
// move it back when the rename itself then fails.
#pragma once

/// Takes note of a rename that succeeded.
void hidden_file_note(const char* from, const char* to);
/// For every status request. The kernel makes one before it uses a name that a user has removed, so a note that is left
/// at a rename is of that very rename.
void hidden_file_forget();
/// Gives `path` its file back, if that has just been hidden.
void hidden_file_restore(const char* path);
