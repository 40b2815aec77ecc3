// The host's network adapters. As a number, a MAC address has its first byte most significant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t OS_MAC_SIZE = 6;

/// The addresses under /sys/class/net, in the directory's order, without those below 0x1000000 such as the loopback's.
std::vector<uint64_t> os_mac_get_all();
/// The same, of the interfaces that are up and have an IPv4 address.
std::vector<uint64_t> os_mac_get_all2();

/// Each answers 0 when there is no adapter.
uint64_t os_get_first_mac();
uint64_t os_get_min_mac();
uint64_t os_get_max_mac();

/// Takes 6 to 8 bytes; any other count gives 0.
uint64_t os_mac_to_u64(const uint8_t* bytes, size_t count);
/// Reads "00:11:22:33:44:55" into OS_MAC_SIZE bytes. Answers 0, or -1 with them untouched.
int os_mac_parse(const char* text, uint8_t* mac);

/// The first MAC address in hexadecimal, and a digest of `text` with it. Each lives in a buffer of the calling thread
/// until its next call.
const char* os_get_hw_info();
const char* os_get_hw_code(const char* text);

/// The first IPv4 address other than 127.0.0.1. Answers -1 when there is none.
int os_adapter_get_active_ip(char* buf, size_t size);
int os_get_active_ip(char* buf, size_t size);
/// Prints every address of every adapter to standard output.
int os_adapter_show();
