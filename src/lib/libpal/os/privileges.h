// The user that this process acts as.
#pragma once

/// Whether the effective user is root.
bool os_is_root();

/// Makes the real user and group the effective ones. Aborts when that cannot be done or proved. Not thread-safe.
void os_drop_privileges(bool permanent);

/// Undoes a drop that was not permanent. Aborts when that cannot be done or proved.
void os_restore_privileges();
