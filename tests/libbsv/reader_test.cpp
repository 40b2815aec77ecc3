// From a log line to the consumers and readers of its record.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "libbsv/hook.h"
#include "libbsv/log_reader.h"
#include "libbsv/record.h"
#include "libbsv/registry.h"
#include "libpal/basic/log.h"
#include "libpal/basic/verr.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/thread.h"
#include "support/expect.h"
#include "support/scoped.h"

namespace {

class BinaryLog : public testing::Test {
 protected:
  BinaryLog() { log2_ioctl(nullptr, LOG2_IOCTL_CONSOLE_ON, 0); }

  /// The messages that are queued, each followed by a blank.
  static std::string drain(const bsv_reader_ptr& reader) {
    const bsv_value_ptr schema{bsv_type_open_value(BSV_TYPE_LOG_BE)};
    std::string messages;
    uint8_t record[BSV_RECORD_BUFFER_SIZE];
    while (const int len = rbuf_read_one(bsv_reader_queue(reader.get()), record, sizeof record)) {
      bsv_log log{};
      EXPECT_EQ(bsv_log_unpack(record, len, schema.get(), &log), 0);
      messages += std::string{log.msg} + ' ';
    }
    return messages;
  }

  // Members are built before the constructor's body runs, so this exists before the console is
  // switched off. It goes only after the test's own locals, the readers among them.
  const log_restored restored;
  char error[VERR_TEXT_SIZE] = "";
};

void count_call(int /*flags*/, const void* /*bytes*/, size_t /*len*/, void* calls) { ++*static_cast<int*>(calls); }

}  // namespace

TEST_F(BinaryLog, TagAndFlagsChooseTheConsumers) {
  // In these rows an info line reaches the callback and the reader unless its tag is net or bsv,
  // and it takes one of the two flags to become a packet too. A verbose line goes nowhere, even
  // with a flag.
  const struct {
    const char* tag;
    int flags, packets, records;
  } cases[] = {
      {"vfs", LOG2_INFO, 0, 1},
      {nullptr, LOG2_INFO | LOG2_F_BSVNET, 1, 1},
      {"vfs", LOG2_INFO | LOG2_F_RECORD, 1, 1},
      {"vfs", LOG2_VERB | LOG2_F_BSVNET, 0, 0},
      {"net", LOG2_INFO | LOG2_F_BSVNET, 0, 0},
      {"bsv", LOG2_INFO | LOG2_F_BSVNET, 0, 0},
  };
  const bsv_reader_ptr reader{bsv_reader_open("log", error)};
  for (const auto& [tag, flags, packets, records] : cases) {
    int sent = 0;
    int recorded = 0;
    bsv_net_set_send(count_call, &sent);
    bsv_log_set_record_cb(count_call, &recorded);
    log2_print(nullptr, flags, tag, nullptr, 0, nullptr, "m");
    EXPECT_EQ(sent, packets) << flags;
    EXPECT_EQ(recorded, records) << flags;
    EXPECT_EQ(drain(reader), records > 0 ? "m " : "");
  }
  // The callbacks still point at counters whose scope has ended, so they must be removed before
  // another line is logged.
  bsv_net_set_send(nullptr, nullptr);
  bsv_log_set_record_cb(nullptr, nullptr);
}

TEST_F(BinaryLog, EachReaderHasItsOwnFilterWhichABadTextLeavesAlone) {
  const bsv_reader_ptr all{bsv_reader_open("log", error)};
  const bsv_reader_ptr grave{bsv_reader_open("log", error)};
  EXPECT_EQ(bsv_reader_set_filter(all.get(), "level ==", error), -1);
  // The clause with the unknown field is accepted and does not keep the warning out. The other one
  // turns away levels above 4, which lets the warning through and stops the notice.
  ASSERT_EQ(bsv_reader_set_filter(grave.get(), "no_field == 1; ! level > 4", error), 0) << error;
  EXPECT_EQ(bsv_reader_set_filter(grave.get(), "level ==", error), -1);

  PL_LOG(LOG2_WARN, "warning");
  PL_LOG(LOG2_NOTI, "notice");
  // Disabling stops new records but keeps the queued ones, so the warning can still be drained
  // below.
  bsv_reader_disable(grave.get());
  PL_LOG(LOG2_ERR, "error");
  EXPECT_EQ(drain(all), "warning notice error ");
  EXPECT_EQ(drain(grave), "warning ");
}

TEST_F(BinaryLog, AFullReaderDropsItsOldestRecords) {
  // A queue of this size holds 44 of these records. After 46 lines, 0 and 1 are gone and 2 is the
  // oldest. The drain has to come before the statistics, which count its 44 reads.
  const bsv_reader_ptr reader{bsv_reader_open("log?bsv_rbuf_size=64k", error)};
  for (int n = 0; n < 46; ++n) PL_LOG(LOG2_INFO, "%d", n);
  EXPECT_EQ(drain(reader).substr(0, 4), "2 3 ");
  EXPECT_TRUE(
      contains(os_text{bsv_log_stat_text(reader.get())}.get(), "write_count=46\nread_count=44\ndrop_count=2\n"));
}

TEST_F(BinaryLog, ReadersAreLimitedAndEndWithTheLog) {
  EXPECT_EQ(bsv_reader_open("other?bsv_rbuf_size=64k", error), nullptr);
  EXPECT_STREQ(error, "name does not exist");

  std::vector<bsv_reader_ptr> readers;
  for (int n = 0; n < 8; ++n) ASSERT_TRUE(readers.emplace_back(bsv_reader_open("log", error)));
  EXPECT_EQ(bsv_reader_open("log", error), nullptr);
  // The old reader must go first: reset(bsv_reader_open(...)) alone would open the new one while
  // all eight places are still taken, and get null.
  readers[3].reset();
  readers[3].reset(bsv_reader_open("log", error));
  EXPECT_EQ(bsv_reader_exists(readers[3].get()), 0);

  log2_exit(nullptr);
  EXPECT_EQ(bsv_reader_exists(readers[3].get()), -1);
}

TEST_F(BinaryLog, ReadsBackAsLinesWhileAnotherThreadLogs) {
  // Opened before the writer starts, so that step 0 is not missed.
  const bsv_log_reader_ptr reader{bsv_open_log()};
  constexpr int COUNT = 500;
  const std::jthread writer{[] {
    os_thread_name_set("main");
    for (int n = 0; n < COUNT; ++n) PL_LOG_AS("work", LOG2_INFO, "step %d", n);
  }};
  char line[256];
  // Waits for each line, as the writer may be behind. Line n must end in "step n", so a lost,
  // repeated or reordered record fails at once.
  for (int n = 0; n < COUNT; ++n) {
    int level = 0;
    ASSERT_TRUE(wait_until([&] { return bsv_read_log(reader.get(), line, sizeof line, &level) > 0; }));
    ASSERT_EQ(level, LOG2_INFO);
    ASSERT_TRUE(std::string_view{line}.ends_with("step " + std::to_string(n))) << line;
  }
  EXPECT_TRUE(matches(line, "^[-0-9]{10} [:0-9]{8}\\.[0-9]{3} INFO  [0-9]+ --- \\[main_[^]]+] test work\\(\\): step"));
}
