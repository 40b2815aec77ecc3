// A writer of the classic pcap capture format. It has no lock: one thread uses a dumper at a time.
#pragma once

#include <cstdint>

#include "libpal/basic/owner.h"

/// What a file's global header says.
struct mpcap_handle;
/// An open file.
struct mpcap_dumper;

struct mpcap_packet_header {
  uint32_t ts_sec;
  uint32_t ts_usec;
  uint32_t incl_len;
  uint32_t orig_len;
};

/// The files of this handle have the chosen byte order on every host.
[[nodiscard]] mpcap_handle* pcap_open_dead(uint32_t link_type, uint32_t snaplen, bool big_endian);
void pcap_close(mpcap_handle* handle);
using mpcap_handle_ptr = pl_owner<mpcap_handle, pcap_close>;

/// Starts the file afresh. A dumper does not depend on its handle once it is made. Both opens follow a link at the path
/// only as os_guard_name allows.
[[nodiscard]] mpcap_dumper* pcap_dump_open(const mpcap_handle* handle, const char* path);
/// Writes a global header only into an empty file, and drops a last packet that was left unfinished. A file of the same
/// kind in the other byte order goes on in that order. A file that does not begin with the global header of its kind,
/// whole, is kept beside it, under its name with ".aside" added (and a number, where that is taken), and a new file
/// begins.
[[nodiscard]] mpcap_dumper* pcap_dump_open_append(const mpcap_handle* handle, const char* path);
void pcap_dump_close(mpcap_dumper* dumper);
using mpcap_dumper_ptr = pl_owner<mpcap_dumper, pcap_dump_close>;

/// Each of these answers 0, or -1. A write that fails takes the file back to its last flush.
int pcap_dump(mpcap_dumper* dumper, const mpcap_packet_header* header, const void* bytes);
int pcap_dump_flush(mpcap_dumper* dumper);

/// Brings a file of `limit` bytes or more below that size by dropping its oldest packets, at least half the limit of
/// them. Damage is logged and left out, so that a reader gets through to the packets behind it.
int pcap_dump_set_fsize(mpcap_dumper* dumper, int64_t limit);
