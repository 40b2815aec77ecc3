// Between address records, the kernel's socket addresses and host names.
#pragma once

#include <sys/socket.h>

#include "libpal/network/ipaddr.h"

inline sockaddr* as_sockaddr(sockaddr_storage* saddr) { return reinterpret_cast<sockaddr*>(saddr); }

/// Both answer the length of the kernel's form, or 0 for an address that the other side cannot hold.
socklen_t os_sockaddr_load(sockaddr_storage* saddr, const os_ipaddr* ipaddr);
socklen_t os_sockaddr_save(os_ipaddr* ipaddr, const sockaddr_storage* saddr);

/// Replaces `addr` with the first address of `name`. Its family limits the search, and its port is kept. Blocks for as
/// long as the resolver does.
[[nodiscard]] bool os_addrinfo_addr(const char* name, os_ipaddr* addr);
/// Answers `name`, or null when the address has none.
const char* os_addrinfo_name(const os_ipaddr* addr, char* name, size_t size);
