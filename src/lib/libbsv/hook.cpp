#include "libbsv/hook.h"

#include <algorithm>
#include <mutex>
#include <string_view>

#include "libbsv/packet.h"
#include "libbsv/record.h"
#include "libbsv/registry.h"
#include "libpal/basic/log.h"
#include "libpal/string/view.h"

namespace {

/// What a compiler that runs deep inside a build directory puts before the source paths.
constexpr std::string_view BUILD_DIRECTORY_PREFIX = "../../../../";

struct consumer {
  bsv_consumer_fn take;
  void* user;
};

/// Is taken inside the log's lock, and held while a consumer runs.
constinit std::mutex g_mutex;
constinit consumer g_sender{};
constinit consumer g_record_callback{};

/// A long line is cut rather than lost: this is the road of the last lines before a crash.
void send_packet(int flags, const uint8_t* record, size_t record_len) {
  uint8_t fitted[BSV_RECORD_BUFFER_SIZE];
  if (const size_t room = bsv_net_record_room(); record_len > room) {
    std::copy_n(record, record_len, fitted);
    const int fitted_len = bsv_log_cut(fitted, record_len, room);
    if (fitted_len < 0) return;
    record = fitted;
    record_len = fitted_len;
  }
  uint8_t packet[BSV_PACKET_MAX];
  const int len = bsv_net_pack_log(packet, 0, record, record_len);
  if (len > 0) g_sender.take(flags, packet, len, g_sender.user);
}

}  // namespace

void bsv_net_set_send(bsv_consumer_fn send, void* user) {
  const std::lock_guard lock{g_mutex};
  g_sender = {send, user};
}

void bsv_log_set_record_cb(bsv_consumer_fn callback, void* user) {
  const std::lock_guard lock{g_mutex};
  g_record_callback = {callback, user};
}

int bsv_log_hook(int flags, const char* tag, const char* file, int line, const char* func, const char* message) {
  // The binary log and the transport must never feed themselves.
  if (sv_of(tag) == "bsv" || sv_of(tag) == "net") return 0;

  const bool has_readers = bsv_log_has_readers();
  const std::lock_guard lock{g_mutex};
  const bool is_sent = g_sender.take != nullptr && (flags & (LOG2_F_BSVNET | LOG2_F_RECORD)) != 0;
  if (!is_sent && g_record_callback.take == nullptr && !has_readers) return 0;

  std::string_view source = sv_of(file);
  sv_consume(source, BUILD_DIRECTORY_PREFIX);
  uint8_t record[BSV_RECORD_BUFFER_SIZE];
  const int len = bsv_log_pack(record, flags & LOG2_LEVEL_MASK, tag, source.data(), line, func, message);
  if (len < 0) return -1;

  if (is_sent) send_packet(flags, record, len);
  if (g_record_callback.take != nullptr) g_record_callback.take(flags, record, len, g_record_callback.user);
  return has_readers ? bsv_log_dispatch(record, len) : 0;
}
