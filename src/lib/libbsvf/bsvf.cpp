#include "libbsvf/bsvf.h"

#include "libbsv/record.h"
#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/basic/owner.h"
#include "libpal/memory/alloc.h"
#include "libpal/mpcap/mpcap.h"

struct bsvf_pcap {
  bsv_value_ptr schema;
  mpcap_dumper_ptr dumper;
};

namespace {

constexpr int FIRST_USER_LINK_TYPE = 147;
constexpr int MAX_RECORD_TYPE = 15;
constexpr uint32_t SNAP_LENGTH = 65536;

constexpr size_t SEC_FIELD = 0;
constexpr size_t USEC_FIELD = 1;
constexpr size_t TIME_SIZE = sizeof(uint64_t) + sizeof(uint32_t);

/// The caller is told what failed by errno.
bsvf_pcap* failed(const char* message) {
  const errno_guard keep;
  PL_LOG_AS("bsvf_pcap_create", LOG2_DBG, "%s", message);
  return nullptr;
}

bsvf_pcap* create(const char* path, int type, decltype(pcap_dump_open) open_dumper) {
  const int link_type = bsvf_type_2_dlt(type);
  os_object<bsvf_pcap> file = os_make<bsvf_pcap>();
  if (link_type < 0 || !file) return nullptr;

  file->schema.reset(bsv_type_open_value(type));
  if (!file->schema) return failed("bsv_value_init_form_type failed.\n");
  const mpcap_handle_ptr format{pcap_open_dead(link_type, SNAP_LENGTH, bsv_type_get_os_endian(type) != 0)};
  if (!format) return failed("pcap_open_dead failed.");
  file->dumper.reset(open_dumper(format.get(), path));
  return file->dumper ? file.release() : failed("pcap_dump_open failed.");
}

}  // namespace

int bsvf_type_2_dlt(int type) {
  if (type >= 1 && type <= MAX_RECORD_TYPE) return FIRST_USER_LINK_TYPE + type - 1;
  PL_LOG(LOG2_ERR, "type=%d error\n", type);
  return -1;
}

bsvf_pcap* bsvf_pcap_create(const char* path, int type) { return create(path, type, pcap_dump_open); }

bsvf_pcap* bsvf_pcap_create_append(const char* path, int type) { return create(path, type, pcap_dump_open_append); }

void bsvf_pcap_close(bsvf_pcap* file) { os_delete(file); }

int bsvf_pcap_write(bsvf_pcap* file, const void* record, size_t len) {
  mpcap_packet_header header{};
  if (len == 0) return pcap_dump(file->dumper.get(), &header, record);
  if (!PL_VERIFY(len > TIME_SIZE, "len > 12")) return -1;

  header.ts_sec = bsv_value_get_u32(file->schema.get(), record, len, SEC_FIELD);
  header.ts_usec = bsv_value_get_u32(file->schema.get(), record, len, USEC_FIELD);
  header.incl_len = header.orig_len = len - TIME_SIZE;
  return pcap_dump(file->dumper.get(), &header, static_cast<const uint8_t*>(record) + TIME_SIZE);
}

int bsvf_pcap_flush(bsvf_pcap* file) { return pcap_dump_flush(file->dumper.get()); }

int bsvf_pcap_set_fsize(bsvf_pcap* file, int64_t limit) { return pcap_dump_set_fsize(file->dumper.get(), limit); }
