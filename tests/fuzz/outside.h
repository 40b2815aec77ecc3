// The world as a fuzz target sees it: the fuzzer's input stands in for every peer and every file.
//
// An input is made of parts, each ended by "--\n". The first is the target's own. A file that is opened holds the next
// part, and so does a connection that has run dry; an empty part, like the end of the input, is a hang-up. What is
// sent goes nowhere, no pause is waited out, and no program can be started. The linker puts all this in the place of
// the system's calls, so the product runs unchanged.
#pragma once

#include <string>
#include <string_view>

/// Each target defines it. `text` is the first part.
void fuzz(const std::string& text);

/// A target may turn each part into the bytes that it stands for. Null takes it as it is.
extern std::string (*g_render_part)(std::string_view part);

/// Empty once the input is used up.
std::string next_part();

/// How many bytes the product has read from its connections.
size_t bytes_received();

[[noreturn]] void property_failed(const char* property, const char* file, int line);

/// Ends the run as a finding unless the property holds.
#define REQUIRE(property) ((property) ? void() : property_failed(#property, __FILE__, __LINE__))
