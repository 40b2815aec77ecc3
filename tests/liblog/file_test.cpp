// The log file, the small file logger, and the set-up from a configuration.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "liblog/flog.h"
#include "liblog/log2.h"
#include "liblog/setup.h"
#include "libpal/basic/owner.h"
#include "libpal/memory/alloc.h"
#include "libpal/string/bounded.h"
#include "libpal/vfile/extension.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scoped.h"
#include "support/tmpfs.h"

namespace fs = std::filesystem;

namespace {

/// Where a descriptor's file can be read, even once it has no other name.
std::string fd_path(const unique_fd& fd) { return "/proc/self/fd/" + std::to_string(fd.get()); }

class LogFile : public testing::Test {
 protected:
  log2_ctx* configure(const std::string& keys) {
    return log2_init_str(("[log]\nfile_dir=" + dir.path() + '\n' + keys).c_str(), nullptr);
  }

  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator{dir.path()}) found.insert(entry.path().filename());
    return found;
  }

  const library_up library;
  const temp_dir dir;
  const std::string path = dir / "a.log";
  const output_capture console;
};

}  // namespace

TEST_F(LogFile, ALineHasItsOwnHeadWhateverTheConsoleShows) {
  write_file(path, "an earlier run\n");
  ASSERT_EQ(log2_set_file(nullptr, path.c_str()), 0);
  errno = EISDIR;
  PL_LOG_AS("run", LOG2_WARN | LOG2_F_ERRNO, "open %s error: ", "x");
  EXPECT_TRUE(matches(read_file(path), str_format("^[-0-9]{10} [:0-9]{8}\\.[0-9]{6} WARN  %d --- \\[[0-9]+] test "
                                                  "run\\(\\): open x error: Is a directory\n$",
                                                  getpid())));
  EXPECT_EQ(fs::read_symlink("/proc/self/fd/" + std::to_string(log2_get_file_handle(nullptr))), path);
}

TEST_F(LogFile, AtItsCapItKeepsItsNewerHalfFromALineStart) {
  // In the mode "a" the log is opened as it is after it was lost; trimming then opens it anew.
  write_file(path, "an earlier run\n");
  configure("file_mode=a\nfile=a.log\nfile_size=4k");
  int trims = 0;
  for (int n = 0; n < 200; ++n) {
    const std::string before = read_file(path);
    const unique_fd reader{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    PL_LOG(LOG2_INFO, "line %d\r", n);
    const std::string after = read_file(path);
    const size_t last_line = after.rfind('\n', after.size() - 2) + 1;
    ASSERT_TRUE(after.ends_with(str_format("line %d\r\n", n)));

    const std::string whole = before + after.substr(last_line);
    const bool trimmed = whole.size() >= 4096;
    ASSERT_EQ(after, trimmed ? whole.substr(whole.find('\n', whole.size() - 2048) + 1) : whole);
    // The newer half is put in the old file's place, which stays whole until then.
    ASSERT_EQ(read_file(fd_path(reader)), trimmed ? whole : after);
    ASSERT_EQ(fs::equivalent(path, fd_path(reader)), !trimmed);
    trims += trimmed;
  }
  EXPECT_GE(trims, 2);
}

TEST_F(LogFile, DropsLinesWhileItCannotBeReopenedAndThenComesBack) {
  write_file(path, "an earlier run\n");
  configure("file_mode=a\nfile=a.log");
  EXPECT_EQ(read_file(path), "an earlier run\n");

  fs::remove(path);
  fs::create_directory(path);
  for (int n = 0; n < 2; ++n) PL_LOG(LOG2_INFO, "dropped");
  EXPECT_EQ(log2_get_file_handle(nullptr), -1);
  fs::remove(path);
  PL_LOG(LOG2_INFO, "back");
  EXPECT_TRUE(matches(read_file(path), "^[^\n]* back\n$"));

  EXPECT_EQ(log2_set_file(nullptr, dir.path().c_str()), -1);
  PL_LOG(LOG2_INFO, "nowhere");
  EXPECT_EQ(log2_get_file_name(nullptr), "");
}

TEST_F(LogFile, AFullDiskCostsTheLineAndNoDescriptor) {
  fs::create_symlink("/dev/full", path);
  const size_t descriptors = open_descriptor_count();
  configure("debug=1\nfile=a.log");
  for (int n = 0; n < 3; ++n) PL_LOG(LOG2_INFO, "lost");
  EXPECT_TRUE(contains(console.text(), "log_file_write: fwrite error\n"));
  EXPECT_EQ(open_descriptor_count(), descriptors);
}

size_t occurrences(std::string_view text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

/// Makes `link` a link to `target` of another user's, as that user could have made it.
void plant_link(const std::string& target, const std::string& link, uid_t owner = 65534) {
  std::error_code ignored;
  fs::remove(link, ignored);
  fs::create_symlink(target, link);
  ASSERT_EQ(lchown(link.c_str(), owner, owner), 0);
}

TEST_F(LogFile, ALinkThatAnotherUserPlantedIsNeitherFollowedNorTrimmedThrough) {
  fs::permissions(dir.path(), fs::perms{0755});
  const std::string target = dir / "root-file";
  write_file(target, "root's\n");
  for (const mode_t mode : {01777, 0777}) {
    const std::string shared = dir / str_format("shared-%o", static_cast<unsigned>(mode));
    ASSERT_EQ(mkdir(shared.c_str(), mode), 0);
    ASSERT_EQ(chmod(shared.c_str(), mode), 0);
    const std::string log = shared + "/a.log";
    const std::string refusal = "[" + log + "] is a link of uid 65534 in a directory of uid 0: not followed\n";
    for (const char* name : {"a.log", "a.pcap"}) {
      plant_link(target, shared + '/' + name);
      EXPECT_EQ(log2_set_file(nullptr, (shared + '/' + name).c_str()), -1) << name;
      PL_LOG(LOG2_INFO, "never in root's file");
      EXPECT_TRUE(contains(console.text(), "log file " + shared + '/' + name + ": [" + shared + '/' + name + "] is"));
      fs::remove(shared + '/' + name);
    }
    EXPECT_EQ(read_file(target), "root's\n");

    // Planted once the log is open: the next trim, and the reopen after a rotation, keep off it too.
    ASSERT_EQ(log2_set_file(nullptr, log.c_str()), 0);
    log2_ioctl(nullptr, LOG2_IOCTL_FILE_SIZE, 2048);
    PL_LOG(LOG2_INFO, "before");
    plant_link(target, log);
    for (int n = 0; n < 100; ++n) PL_LOG(LOG2_INFO, "line %d", n);
    EXPECT_EQ(read_file(target), "root's\n");
    fs::remove(target);
    plant_link(target, log);
    PL_LOG(LOG2_INFO, "after a rotation");
    EXPECT_FALSE(fs::exists(target)) << mode;
    write_file(target, "root's\n");
    EXPECT_EQ(fs::read_symlink(log), target);
    EXPECT_EQ(occurrences(console.text(), refusal), 2U) << console.text();

    // One of root's own is followed, as any link was.
    plant_link(target, log, 0);
    ASSERT_EQ(log2_set_file(nullptr, log.c_str()), 0);
    PL_LOG(LOG2_INFO, "through root's link");
    EXPECT_TRUE(contains(read_file(target), "through root's link\n"));
    log2_set_file(nullptr, (dir / "elsewhere.log").c_str());
    write_file(target, "root's\n");
  }
}

TEST_F(LogFile, OnANearlyFullDiskTrimmingKeepsTheNewestLines) {
  const tmpfs_dir disk{"size=64k"};
  write_file(disk / "filler", std::string(20 * 1024, 'x'));
  const std::string log = disk / "a.log";
  log2_ioctl(nullptr, LOG2_IOCTL_FILE_SIZE, 40 * 1024);
  ASSERT_EQ(log2_set_file(nullptr, log.c_str()), 0);
  constexpr int LINES = 2800;
  const std::string note = "the log is trimmed in place: there is no room for a copy beside it\n";
  size_t notes = 0;
  uintmax_t size = 0;
  for (int n = 0; n < LINES; ++n) {
    PL_LOG(LOG2_INFO, "line %d", n);
    // The note follows the line of the trim, and a later trim drops it.
    if (const uintmax_t now = fs::file_size(log); now < std::exchange(size, now)) {
      notes += occurrences(read_file(log), note);
    }
  }

  const std::string text = read_file(log);
  log2_set_file(nullptr, (dir / "elsewhere.log").c_str());
  EXPECT_LT(text.size(), 40U * 1024);
  EXPECT_TRUE(text.ends_with(str_format(" line %d\n", LINES - 1)));
  EXPECT_GE(notes, 1U);
  EXPECT_LE(occurrences(text, note), 1U);
  // What is kept is one run of the newest lines.
  std::vector<int> numbers;
  for (size_t at = text.find(" line "); at != std::string::npos; at = text.find(" line ", at + 1)) {
    numbers.push_back(std::atoi(text.c_str() + at + 6));
  }
  ASSERT_GE(numbers.size(), 100U);
  for (size_t i = 1; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], numbers[i - 1] + 1);
}

TEST_F(LogFile, AnAppendToWhatIsNoCaptureSetsItAsideAndBeginsOne) {
  configure("file_mode=a");
  for (const std::string& found : {std::string{"a text\n"}, from_hex("a1b2c3d4")}) {
    const std::string capture = dir / "a.pcap";
    write_file(capture, found);
    std::error_code ignored;
    fs::remove(capture + ".aside", ignored);
    ASSERT_EQ(log2_set_file(nullptr, capture.c_str()), 0);
    PL_LOG(LOG2_INFO, "appended");
    log2_set_file(nullptr, path.c_str());

    const run_result result = run_program({"capinfos", "-c", capture});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(matches(result.output, "Number of packets: +[1-9]")) << result.output;
    EXPECT_EQ(read_file(capture + ".aside"), found);
    EXPECT_TRUE(contains(console.text(), capture + " holds no capture of these records: kept as a.pcap.aside\n"));
  }
}

TEST_F(LogFile, PruningSparesTheOpenLogAndWhatIsNoLog) {
  const struct {
    const char* file;
    int count;
    std::set<std::string> left;
  } cases[] = {
      {"z-${RUN}.log", 1, {"notes", "z-1.log", "z-2.log", "z-3.log", "z-4.log", "z-5.log"}},
      {"$RUN", 2, {"1", "notes", "z-1.log", "z-2.log", "z-3.log", "z-4.log", "z-5.log"}},
      {"z-${RUN}.log", 2, {"1", "notes", "z-1.log", "z-4.log", "z-5.log"}},
  };
  std::optional<scoped_env> run{std::in_place, "RUN", "1"};
  for (const char* name : {"notes", "z-2.log", "z-3.log", "z-4.log", "z-5.log"}) write_file(dir / name, "");
  for (const auto& [file, count, left] : cases) {
    const log2_ctx_ptr ctx{log2_ctx_new()};
    log2_ioctl(ctx.get(), LOG2_IOCTL_FILE_DIR, dir.path().c_str());
    log2_ioctl(ctx.get(), LOG2_IOCTL_FILE, file);
    log2_ioctl(ctx.get(), LOG2_IOCTL_FILE_NUM, count);
    EXPECT_EQ(names(), left) << file;
  }
  run.emplace("RUN", "6");
  configure("file=z-${RUN}.log\nmax_num_file=2");
  EXPECT_EQ(names(), (std::set<std::string>{"1", "notes", "z-5.log", "z-6.log"}));
}

TEST_F(LogFile, ACaptureFileTakesRecordsUntilAnotherFileReplacesIt) {
  configure("file=a.pcap");
  PL_LOG_AS("run", LOG2_INFO, "captured");
  const std::string capture = read_file(dir / "a.pcap");
  EXPECT_EQ(to_hex(capture.substr(0, 4)), "a1b2c3d4");
  EXPECT_TRUE(capture.ends_with(std::string_view{"run\0captured\0", 13}));

  ASSERT_EQ(log2_set_file(nullptr, "a.log"), 0);
  PL_LOG(LOG2_INFO, "as text");
  EXPECT_EQ(read_file(dir / "a.pcap"), capture);
  EXPECT_TRUE(contains(read_file(path), "as text\n"));
}

TEST_F(LogFile, ACaptureFileInModeAKeepsEarlierRecordsAndOneThatFailsTakesNone) {
  const std::string earlier = from_hex("a1b2c3d4 0002 0004 00000000 00000000 00010000 00000094") +
                              from_hex("00000001 00000002 00000003 00000003") + "abc";
  write_file(dir / "a.pcap", earlier);
  configure("debug=1\nfile_mode=a\nfile=a.pcap");
  PL_LOG(LOG2_INFO, "appended");
  const std::string capture = read_file(dir / "a.pcap");
  EXPECT_TRUE(capture.starts_with(earlier));
  EXPECT_TRUE(contains(capture.substr(earlier.size()), "appended"));

  EXPECT_EQ(log2_set_file(nullptr, "missing/b.pcap"), -1);
  EXPECT_TRUE(contains(console.text(), "bsvf_pcap_file " + dir / "missing/b.pcap" + " err\n"));
  PL_LOG(LOG2_INFO, "nowhere");
  EXPECT_EQ(read_file(dir / "a.pcap"), capture);
  EXPECT_EQ(log2_get_file_name(nullptr), "");
}

TEST_F(LogFile, AKeyWithoutACipherIsWarnedOfAndNeverShown) {
  configure("debug=1\nfile=a.log\nkey=hunter2");
  EXPECT_TRUE(contains(console.text(), "log.file=a.log\n"));
  EXPECT_TRUE(contains(console.text(), "log.key cannot be attached"));
  EXPECT_FALSE(contains(console.text() + read_file(path), "hunter2"));
}

TEST_F(LogFile, AKeyStaysAttachedThroughTrimming) {
  const zbfile_crypt_do invert = [](void*, int, void* data, size_t size, int64_t) {
    for (uint8_t& byte : std::span{static_cast<uint8_t*>(data), size}) byte = ~byte;
  };
  static int context;
  zbfile_set_crypt_func([](const char*, const char*) -> void* { return &context; }, [](void*) {}, invert);
  // The layer cannot be left without a cipher again, but one that refuses every key is as good.
  const scope_exit refuse_keys{[] {
    zbfile_set_crypt_func([](const char*, const char*) -> void* { return nullptr; }, [](void*) {},
                          [](void*, int, void*, size_t, int64_t) {});
  }};
  configure("file=a.log\nkey=k\nfile_size=2k");
  for (int n = 0; n < 50; ++n) PL_LOG(LOG2_INFO, "secret");
  std::string text = read_file(path);
  invert(nullptr, ZBFILE_DECRYPT, text.data(), text.size(), 0);
  EXPECT_TRUE(matches(text, "^([-0-9]{10} [^\n]* secret\n){5,40}$"));
}

TEST_F(LogFile, TheSectionOfAConfigurationSetsEveryOutputUp) {
  write_file(dir / "z.ini",
             "[log]\nlevel=err\n[log_b]\nlevel=noti\nfile_size=1k\nsyslog=udp://127.0.0.1:1\nfile=" + dir / "a b.log");
  const log2_ctx* const first = log2_init_file((dir / "missing.ini").c_str(), nullptr);
  const log2_ctx_ptr second{log2_init_file((dir / "z.ini").c_str(), "b")};
  EXPECT_EQ(first, log2_ctx_get(nullptr));
  EXPECT_EQ(log2_get_level(nullptr), LOG2_DBG);
  EXPECT_TRUE(matches(console.text(), "^[^\n]*log2_ioctl log.file_size=1024 \\(must>=2048 error\\)\n[^\n]*$"));
  EXPECT_EQ(os_text{log2_dump_info(second.get())}.get(),
            "log_level=noti\nlog_shell_enale_out=1\nlog_file_enale_out=1\nlog_file_name='" + dir / "a b.log" +
                "'\nlog_file_max_size=2097152\nlog_syslog_enale_out=1\nlog_syslog_url=udp://127.0.0.1:1\n"
                "log_bsvlog_url=''\n");
}

TEST(LogVariable, SetsTheLevelByName) {
  const log_restored restored;
  const dvar_mgr_ptr variables{dvar_mgr_new()};
  ASSERT_EQ(log2_add_dvar(variables.get()), 0);
  EXPECT_EQ(log2_add_dvar(variables.get()), -1);
  char text[DVAR_VALUE_SIZE];
  EXPECT_EQ(dvar_mgr_set(variables.get(), "log.level", "warn", text), 0);
  EXPECT_EQ(dvar_mgr_set(variables.get(), "log.level", "loud", text), -1);
  EXPECT_STREQ(text, "invalid param [loud]\n");
  dvar_mgr_get(dvar_mgr_find(variables.get(), "log.level"), text);
  EXPECT_STREQ(text, "warn");
}

TEST_F(LogFile, TheSmallLoggerAppendsStampsAndTrims) {
  const struct {
    flog_opt opt;
    std::string message, file;
  } cases[] = {
      {{0, FLOG_F_TIME}, "new\n", "^old\n[-0-9]{10} [:0-9]{8} new\n$"},
      {{0, 0}, std::string(5000, 'x'), "^old\n(x{91}){45}$"},
      {{16, 0}, "aaaaaa\nbb\nc\n", "^bb\nc\n$"},
      {{16, 0}, "0123456789ab", "^56789ab$"},
  };
  for (const auto& [opt, message, file] : cases) {
    write_file(path, "old\n");
    const flog_ptr logger{flog_open(path.c_str(), &opt)};
    const unique_fd reader{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    EXPECT_EQ(flog_printf(logger.get(), "%s", message.c_str()), 0);
    EXPECT_TRUE(matches(read_file(path), file));
    const bool trimmed = opt.max_size != 0;
    EXPECT_EQ(read_file(fd_path(reader)), trimmed ? "old\n" + message : read_file(path)) << message;
    EXPECT_EQ(fs::equivalent(path, fd_path(reader)), !trimmed) << message;
  }
  EXPECT_EQ(flog_open((dir / "missing/a.log").c_str(), nullptr), nullptr);
  EXPECT_EQ(flog_write(flog_ptr{flog_open("/dev/full", nullptr)}.get(), "x", 1), -1);
}

TEST_F(LogFile, ATrimmedSmallLoggerStillAppendsBehindAnotherWriter) {
  const flog_opt opt{.max_size = 16, .flags = 0};
  const flog_ptr logger{flog_open(path.c_str(), &opt)};
  EXPECT_EQ(flog_printf(logger.get(), "aaaaaaaaaa\nbb\nc\n"), 0);
  ASSERT_EQ(read_file(path), "bb\nc\n");
  {
    const unique_fd other{open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)};
    ASSERT_EQ(write(other.get(), "other\n", 6), 6);
  }
  EXPECT_EQ(flog_printf(logger.get(), "d\n"), 0);
  EXPECT_EQ(read_file(path), "bb\nc\nother\nd\n");
}

TEST_F(LogFile, ThreadsShareASmallLogger) {
  const flog_opt opt{.max_size = 1000, .flags = FLOG_F_TIME};
  const flog_ptr logger{flog_open(path.c_str(), &opt)};
  const auto write_lines = [&] {
    for (int n = 0; n < 300; ++n) EXPECT_EQ(flog_write(logger.get(), "line\n", 5), 0);
  };
  std::thread other{write_lines};
  write_lines();
  other.join();
  EXPECT_TRUE(matches(read_file(path), "^([-0-9]{10} [:0-9]{8} line\n){19,39}$"));
}
