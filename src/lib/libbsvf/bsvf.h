// Capture files of binary records: each record is one packet, under a link type that tells the record type.
// One thread uses a file at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libpal/basic/owner.h"

struct bsvf_pcap;

/// The record types 1 to 15 have the user link types 147 to 161. Any other is logged and gives -1.
int bsvf_type_2_dlt(int type);

[[nodiscard]] bsvf_pcap* bsvf_pcap_create(const char* path, int type);
[[nodiscard]] bsvf_pcap* bsvf_pcap_create_append(const char* path, int type);
void bsvf_pcap_close(bsvf_pcap* file);
using bsvf_pcap_ptr = pl_owner<bsvf_pcap, bsvf_pcap_close>;

// The rest answer 0, or -1.

/// The record's first 12 bytes, its time, become the packet's time. An empty record gives an empty packet.
int bsvf_pcap_write(bsvf_pcap* file, const void* record, size_t len);
int bsvf_pcap_flush(bsvf_pcap* file);
/// See pcap_dump_set_fsize.
int bsvf_pcap_set_fsize(bsvf_pcap* file, int64_t limit);

/// A capture file supports neither.
inline int bsvf_pcap_reset(bsvf_pcap* /*file*/) { return -1; }
inline int bsvf_pcap_sync(bsvf_pcap* /*file*/) { return -1; }
