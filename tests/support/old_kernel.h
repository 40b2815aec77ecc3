// A process that the system answers as a kernel before Linux 5.6 would, where the newer calls are missing.
#pragma once

/// From now on, in this process and in all that it starts, openat2, faccessat2 and fchmodat2 fail with ENOSYS, so the
/// roads taken where they are missing are the ones tried. It cannot be undone, so it is for a child. Answers false,
/// with errno, when the filter could not be put in place.
[[nodiscard]] bool refuse_new_file_calls();
