// The poller's back-end over select.
#pragma once

#include "libpal/network/poller.h"

/// A failure answers null and has been logged.
[[nodiscard]] os_poller* os_poller_select_init();
