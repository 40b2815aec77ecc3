// What the kernel might ask of a volume, and what it may rely on in the answers, whatever the server says.
#pragma once

#include <string>
#include <string_view>

/// Mounts `url`, and makes the call that each letter of `calls` names.
void run_volume_calls(const std::string& url, std::string_view calls);
