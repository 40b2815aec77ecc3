#include "libnet/tcp.h"
#include "libpal/os/thread.h"

namespace {

constexpr int PROBE_COUNT = 3;
constexpr int PROBE_PAUSE_MS = 100;

constexpr double NEAR_BELOW_MS = 2.0;
constexpr double FAR_ABOVE_MS = 100.0;
constexpr int NEAR_BLOCK_SIZE = 2 * 1024 * 1024;
constexpr int USUAL_BLOCK_SIZE = 64 * 1024;
constexpr int FAR_BLOCK_SIZE = 16 * 1024;

}  // namespace

int net_measure_rtt(int (*probe)(void* arg), void* arg, double* mean_ms) {
  uint64_t total_ms = 0;
  for (int round = 0; round < PROBE_COUNT; ++round) {
    if (round > 0) os_sleep_ms(PROBE_PAUSE_MS);
    const uint64_t start = os_mono_ms();
    if (probe(arg) < 0) return -1;
    total_ms += os_mono_ms() - start;
  }

  const double mean = static_cast<double>(total_ms) / PROBE_COUNT;
  if (mean_ms != nullptr) *mean_ms = mean;
  if (mean < NEAR_BELOW_MS) return NEAR_BLOCK_SIZE;
  return mean > FAR_ABOVE_MS ? FAR_BLOCK_SIZE : USUAL_BLOCK_SIZE;
}
