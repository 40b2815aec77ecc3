/*
 * Checks buffered streams over files, memory, pipes, commands and archive volumes through the
 * stdio-like calls that they share. The plain stream tests write a file, open it and compare
 * results, errno and what has reached the disk at that moment, which shows when the buffer is
 * flushed. The volume tests install a driver whose callbacks work on static members, reset before
 * each test. Streams are owned by a smart pointer, and a test that closes one by hand releases it
 * first. The buffer size, cipher and driver are set for the whole layer, not for one stream.
 */
#include "libpal/vfile/vfile.h"

#include <algorithm>
#include <random>
#include <span>
#include <thread>

#include "libpal/basic/limits.h"
#include "libpal/basic/verr.h"
#include "libpal/memory/alloc.h"
#include "libpal/vfile/extension.h"
#include "libpal/vfile/stream.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/process.h"
#include "support/std_streams.h"

namespace {

// The default limit is above the largest text that the random test can build, 1500 steps of at
// most 39 bytes or 58500 in all. With an element size of 1 the result of the read is a byte count.
std::string read_rest(VFILE* f, size_t most = 100000) {
  std::string bytes(most, '?');
  bytes.resize(zbfile_fread(bytes.data(), 1, most, f));
  return bytes;
}

size_t put(VFILE* f, std::string_view bytes) { return zbfile_fwrite(bytes.data(), 1, bytes.size(), f); }

/// The end to read, of a pipe whose writer has left.
int pipe_holding(std::string_view bytes) {
  int ends[2]{};
  EXPECT_EQ(pipe(ends), 0);
  // The temporary stream closes the writing end at the end of this statement, so a reader gets the
  // bytes and then the end of the file. Nobody reads yet, so the text has to fit in the pipe's own
  // buffer.
  put(vfile_ptr{zbfile_fdopen(ends[1], "w")}.get(), bytes);
  return ends[0];
}

class Stream : public with_std_streams {
 protected:
  static vfile_ptr open(const std::string& url, const char* mode) { return vfile_ptr{zbfile_fopen(url.c_str(), mode)}; }

  vfile_ptr holding(std::string_view bytes, const char* mode) const {
    write_file(path, bytes);
    return open(path, mode);
  }

  const std::string path = dir / "file";
};

/// A volume driver whose files keep what is written to them in one text.
class Volumes : public Stream {
 protected:
  void SetUp() override {
    // The callbacks have no captures and reach their state through static members, which would
    // otherwise carry over from the previous test.
    content.clear();
    most_per_write = 2;
    unmounts = 0;
    const zbfile_drv drv{
        .mount = [](const char* name, verr_info* err) -> void* {
          // The error is filled in for good volumes too; the null returned for a bad one is what
          // marks the failure.
          VERR_SET(err, VERR_FAILURE, "damaged");
          return contains(name, "bad") ? nullptr : new std::string{name};
        },
        .umount = [](void* volume) { return delete static_cast<std::string*>(volume), ++unmounts, 0; },
        .open = [](void* volume, const char* name, os_file_flags) -> void* {
          // Records how the path was split: the volume's name, a space, the name inside the volume
          // and a colon, followed by whatever is written.
          content = *static_cast<std::string*>(volume) + " " + name + ":";
          return contains(name, "missing") ? nullptr : &content;
        },
        .write =
            [](void*, const void* data, size_t size) {
              // Accepts 2 bytes a call by default, so a longer text arrives complete only if the
              // stream repeats the call with the rest.
              const size_t taken = std::min(size, most_per_write);
              content.append(static_cast<const char*>(data), taken);
              return static_cast<ssize_t>(taken);
            },
    };
    zbfile_vfs_set_drv(&drv);
  }

  static inline std::string content;
  static inline size_t most_per_write = 2;
  static inline int unmounts = 0;
};

}  // namespace

TEST(StreamMode, BecomesOpenFlagsAndStreamFlags) {
  // The second column also changes the open flags: w gives 0x52a with 32 and 0x2a with 128.
  // Reading stops at a letter that does not fit, so rwb gives the same as r, and r++b lacks the
  // 0x10 that comes with a b.
  const std::tuple<const char*, int, os_file_flags, uint32_t> cases[] = {
      {"r", 16, 0x1, 0x4},     {"w", 32, 0x52a, 0x2},   {"a", 48, 0x61a, 0xa}, {"r+b", 64, 0x704, 0x10},
      {"rb+", 16, 0x4, 0x10},  {"r+", 128, 0x104, 0},   {"w", 128, 0x2a, 0x2}, {"at+", 16, 0x1c, 0x8},
      {"rbt+", 16, 0x1, 0x14}, {"rbb+", 16, 0x1, 0x14}, {"r++b", 16, 0x4, 0},  {"rwb", 16, 0x1, 0x4},
  };
  for (const auto& [text, share, open_flags, stream_flags] : cases) {
    const vfile_mode mode = vfile_parse_mode(text, share).value();
    EXPECT_EQ(std::pair(mode.open_flags, mode.stream_flags), std::pair(open_flags, stream_flags)) << text;
  }
  // A mode must begin with its main letter, and a number outside the known ones is refused as
  // well.
  EXPECT_FALSE(vfile_parse_mode("", 16));
  EXPECT_FALSE(vfile_parse_mode("+r", 16));
  EXPECT_FALSE(vfile_parse_mode("r", 17));
}

TEST_F(Stream, AnyMixOfReadsWritesAndSeeksAgreesWithAString) {
  // No buffer, a tiny one, one smaller than many of the reads and writes, and one larger than the
  // whole text take different paths but must give the same result.
  for (const size_t buffer_size : {0, 1, 16, 0x40000}) {
    zbfile_set_rw_bsize(buffer_size);
    for (const bool temporary : {false, true}) {
      const vfile_ptr f = temporary ? vfile_ptr{zbfile_tmpfile()} : open(path, "w+b");
      // The fixed seed repeats the same steps for each stream, so a failure can be reproduced from
      // the step in the trace.
      std::mt19937 random{7};
      std::string model;
      size_t at = 0;
      // Reads and writes follow each other without the seek or flush that standard C streams
      // demand between them, so the stream itself must settle its buffer when the direction
      // changes.
      for (uint32_t step = 0; step < 1500; ++step) {
        SCOPED_TRACE(testing::Message() << buffer_size << ' ' << temporary << ' ' << step);
        const size_t size = random() % 40;
        // Ranges from 0 to the size inclusive, so a seek to the very end is covered but none
        // beyond it.
        const int64_t target = random() % (model.size() + 1);
        switch (random() % 4) {
          case 0:
            ASSERT_EQ(put(f.get(), random_bytes(size, step)), size);
            // Overwrites from the position and extends the text when the write passes its end. The
            // same size and step must give the same bytes as in the call above.
            model.replace(at, size, random_bytes(size, step));
            at += size;
            break;
          case 1:
            ASSERT_EQ(read_rest(f.get(), size), model.substr(at, size));
            at = std::min(at + size, model.size());
            break;
          case 2:
            // A relative seek is right only if the stream counts bytes that are still unwritten or
            // were read ahead.
            ASSERT_EQ(zbfile_fseek(f.get(), target - static_cast<int64_t>(at), SEEK_CUR), 0);
            at = target;
            break;
          default: ASSERT_EQ(zbfile_fflush(f.get()), 0);
        }
        ASSERT_EQ(zbfile_ftell(f.get()), static_cast<int64_t>(at));
      }
      zbfile_rewind(f.get());
      // Compared inside EXPECT_TRUE, so a failure does not print the whole random text.
      EXPECT_TRUE(read_rest(f.get()) == model);
    }
  }
}

TEST_F(Stream, WritesWaitInTheBufferAndAppendAtTheEnd) {
  vfile_ptr f = holding("old ", "a");
  EXPECT_EQ(zbfile_fprintf(f.get(), "%05d", 42), 5);
  // The byte 0xff must come back as 255 and not be mistaken for EOF, which is negative.
  EXPECT_EQ(zbfile_fputc(0xff, f.get()), 0xff);
  EXPECT_EQ(zbfile_fputs_nl("end", f.get()), 0);
  // The 4 old bytes count, then 5, 1 and 4 new ones, although none of the new ones is in the file
  // yet.
  EXPECT_EQ(zbfile_ftell(f.get()), 14);
  EXPECT_EQ(read_file(path), "old ");

  EXPECT_EQ(zbfile_fclose(f.release()), 0);
  // The literal is split because the e of end would otherwise be read as a further hex digit after
  // \xff.
  EXPECT_EQ(read_file(path),
            "old 00042\xff"
            "end\n");
}

TEST_F(Stream, OnlyATextDropsCarriageReturns) {
  constexpr std::string_view LINES = "one\r\n\rtwo\r\nrest";
  EXPECT_EQ(read_rest(holding(LINES, "rb").get()), LINES);
  // The lone carriage return before two is dropped as well, not just those before a newline.
  EXPECT_EQ(read_rest(holding(LINES, "r").get()), "one\ntwo\nrest");

  // The scheme in front and the query behind are not part of the file's name.
  const vfile_ptr f = open("file://" + path + "?query=ignored", "r");
  char line[8];
  EXPECT_EQ(zbfile_fgets(line, 0, f.get()), nullptr);
  // A size includes the terminator: 1 leaves room for nothing and consumes nothing, 3 takes two
  // characters and leaves the rest of the line for the next call. The last line comes without a
  // newline, and after it there is a null.
  const std::pair<int, const char*> reads[] = {{1, ""}, {8, "one\n"}, {3, "tw"}, {8, "o\n"}, {8, "rest"}, {8, nullptr}};
  for (const auto& [size, expected] : reads) EXPECT_STREQ(zbfile_fgets(line, size, f.get()), expected);
}

TEST_F(Stream, GetlineGrowsForLinesOfEveryLength) {
  std::string text;
  for (size_t length = 0; length < 300; ++length) text += std::string(length, 'x') + '\n';
  const vfile_ptr f = holding(text + "last", "r");

  char* line = nullptr;
  // The capacity must be ignored while the pointer is null, as there is no buffer of 99 bytes.
  size_t capacity = 99;
  // The lines have 0 to 299 characters, and the newline is counted, hence 1 to 300.
  for (ssize_t length = 1; length <= 300; ++length) ASSERT_EQ(zbfile_getline(&line, &capacity, f.get()), length);
  EXPECT_EQ(zbfile_getline(&line, &capacity, f.get()), 4);
  EXPECT_STREQ(line, "last");
  EXPECT_EQ(zbfile_getline(&line, &capacity, f.get()), -1);
  os_free(line);
}

TEST_F(Stream, TheEndSticksUntilItIsClearedAndEightBytesGoBack) {
  const vfile_ptr f = holding("", "r");
  EXPECT_EQ(zbfile_fgetc(f.get()), EOF);
  write_file(path, "!");
  // The file has a byte by now, but the end was already seen and still holds.
  EXPECT_EQ(zbfile_fgetc(f.get()), EOF);
  EXPECT_TRUE(zbfile_feof(f.get()));

  EXPECT_EQ(zbfile_ungetc(EOF, f.get()), EOF);
  for (const char c : std::string_view{"87654321"}) EXPECT_EQ(zbfile_ungetc(c, f.get()), c);
  EXPECT_EQ(zbfile_ungetc('0', f.get()), EOF);
  // The bytes come back in reverse order of pushing, and pushing also cleared the end, so the byte
  // added to the file is read after them.
  EXPECT_EQ(read_rest(f.get()), "12345678!");
}

TEST_F(Stream, SkipsOnlyAWholeByteOrderMarkAlsoWhereItCannotSeek) {
  const std::pair<const char*, const char*> cases[] = {
      {"\xEF\xBB\xBFz", "z"}, {"\xEF\xBBzz", "\xEF\xBBzz"}, {"z", "z"}, {"", ""}};
  for (const auto& [text, rest] : cases) {
    // Standard input becomes the reading end of a new pipe, and the original descriptor is closed
    // at the end of the statement.
    dup2(unique_fd{pipe_holding(text)}.get(), STDIN_FILENO);
    // A pipe cannot go back, so bytes looked at in search of the mark must be kept for the next
    // read when the mark is incomplete.
    for (VFILE* const opened :
         {zbfile_open_str(text), zbfile_fdopen(pipe_holding(text), "r"), zbfile_fopen("/dev/stdin", "r")}) {
      const vfile_ptr f{opened};
      EXPECT_EQ(zbfile_skip_bom(f.get()), 0);
      EXPECT_EQ(read_rest(f.get()), rest);
    }
  }
  // A directory can be opened for reading, but the first read fails, and that must not pass for a
  // text without a mark.
  EXPECT_FAILS(zbfile_skip_bom(open(dir.path(), "r").get()), -1, EISDIR);
}

TEST_F(Stream, TheWrongDirectionAndAFailedReadSetTheErrorFlag) {
  const vfile_ptr reader = holding("text", "r");
  const vfile_ptr writer = open(path, "a");
  const vfile_ptr directory = open(dir.path(), "r");
  char line[8];
  EXPECT_FAILS(put(reader.get(), "x"), 0U, EBADF);
  EXPECT_FAILS(zbfile_fgetc(writer.get()), EOF, EBADF);
  EXPECT_FAILS(zbfile_fgets(line, sizeof line, directory.get()), nullptr, EISDIR);

  for (VFILE* const f : {reader.get(), writer.get(), directory.get()}) {
    // A failure must not look like the end of the file, or a caller would take a broken read for a
    // complete one.
    EXPECT_TRUE(zbfile_ferror(f) && !zbfile_feof(f));
    zbfile_clearerr(f);
    EXPECT_FALSE(zbfile_ferror(f));
  }
}

TEST_F(Stream, EveryWayOfFlushingReportsAFullDisk) {
  const auto with_pending_bytes = [] {
    // This device can be opened but refuses written bytes with ENOSPC. Four bytes still succeed
    // because they wait in the buffer, so the error appears at the next flush.
    vfile_ptr f = open("/dev/full", "w");
    EXPECT_EQ(put(f.get(), "lost"), 4U);
    return f;
  };
  EXPECT_FAILS(zbfile_fclose(with_pending_bytes().release()), -1, ENOSPC);
  EXPECT_FAILS(zbfile_fseek(with_pending_bytes().get(), 0, SEEK_SET), -1, ENOSPC);
  // A write this large cannot join the pending bytes, which have to go out first. That fails, so
  // none of the new bytes count as taken.
  EXPECT_FAILS(put(with_pending_bytes().get(), std::string(0x40000, 'x')), 0U, ENOSPC);
  // The stream is released because a failed reopening leaves no stream to close.
  EXPECT_FAILS(zbfile_freopen(path.c_str(), "w", with_pending_bytes().release()), nullptr, ENOSPC);

  const vfile_ptr full = with_pending_bytes();
  const vfile_ptr sound = open(path, "w");
  put(sound.get(), "kept");
  // A null flushes the open streams together. One failure makes the result -1 but must not stop
  // the others from being written.
  EXPECT_EQ(zbfile_fflush(nullptr), -1);
  EXPECT_TRUE(zbfile_ferror(full.get()));
  EXPECT_EQ(read_file(path), "kept");
}

TEST_F(Stream, ReopeningMovesTheSameStreamToTheNewFile) {
  vfile_ptr f = holding("unread", "r");
  EXPECT_EQ(zbfile_fgetc(f.get()), 'u');
  // The pointer stays the same, so other holders of the stream remain valid. The part of the old
  // file that was read ahead is dropped.
  ASSERT_EQ(zbfile_freopen((dir / "new").c_str(), "w", f.get()), f.get());
  put(f.get(), "text");
  EXPECT_EQ(zbfile_fflush(nullptr), 0);
  EXPECT_EQ(read_file(dir / "new"), "text");

  put(f.get(), " more");
  // The pending bytes are written to the old file before the new one turns out to be missing.
  EXPECT_FAILS(zbfile_freopen((dir / "missing").c_str(), "r", f.release()), nullptr, ENOENT);
  EXPECT_EQ(read_file(dir / "new"), "text more");
}

TEST_F(Stream, SeeksInMemoryStayInsideTheText) {
  const vfile_ptr f{zbfile_open_str("abcdef")};
  // The text has 6 bytes, so 7 and -7 from the end lie just outside. The extreme offsets would
  // overflow when added to the current position 1, and 9 is no known origin.
  const std::pair<int64_t, int> outside[] = {{7, SEEK_SET},  {-1, SEEK_SET},        {1, SEEK_END},
                                             {-7, SEEK_END}, {INT64_MAX, SEEK_CUR}, {INT64_MIN, SEEK_CUR},
                                             {0, 9}};
  EXPECT_EQ(zbfile_fgetc(f.get()), 'a');
  for (const auto& [offset, whence] : outside) EXPECT_EQ(zbfile_fseek(f.get(), offset, whence), -1) << offset;
  // The refused seeks left the position where it was, after the first letter.
  EXPECT_EQ(zbfile_fgetc(f.get()), 'b');
  EXPECT_EQ(zbfile_fseek(f.get(), -2, SEEK_END), 0);
  EXPECT_EQ(read_rest(f.get()), "ef");
}

TEST_F(Stream, ACommandGivesItsOutputOrElseItsErrors) {
  EXPECT_EQ(read_rest(vfile_ptr{zbfile_popen("echo out; echo err >&2", "r")}.get()), "out\n");
  // Error output is given when normal output is empty, and the exit status 3 does not hinder
  // reading it. In the case above it was left out.
  EXPECT_EQ(read_rest(vfile_ptr{zbfile_popen("echo err >&2; exit 3", "r")}.get()), "err\n");
  EXPECT_EQ(put(vfile_ptr{zbfile_popen("true", "w")}.get(), "x"), 0U);
}

TEST_F(Stream, FlushingAPipeKeepsWhatWasReadAhead) {
  const int fd = pipe_holding("abc");
  const vfile_ptr reader{zbfile_fdopen(fd, "r")};
  EXPECT_EQ(zbfile_fileno(reader.get()), fd);

  EXPECT_EQ(zbfile_fgetc(reader.get()), 'a');
  // Reading one letter may have pulled the rest into the buffer. A pipe cannot be wound back to
  // return them, so discarding the buffer here would lose them.
  EXPECT_EQ(zbfile_fflush(reader.get()), 0);
  EXPECT_EQ(read_rest(reader.get()), "bc");
}

TEST_F(Stream, ClosingAStandardStreamFlushesItAndKeepsItsDescriptor) {
  // Runs in a child process, because closing standard output would disturb the tests that follow.
  const run_result result = run_forked([] {
    zbfile_printf("%s", "one");
    // Closing also clears the global pointer, so the streams must be set up again before the next
    // output. That output arrives only if the descriptor itself stayed open.
    if (zbfile_fclose(zb_stdout) != 0 || zb_stdout != nullptr) return 1;
    zbfile_init_std_env();
    zbfile_putchar(' ');
    zbfile_puts("two");
    return zbfile_exit();
  });
  EXPECT_EQ(std::pair(result.status, result.output), std::pair(0, std::string{"one two\n"}));
}

TEST_F(Stream, ThreadsShareAStreamWhileOthersOpenAndFlush) {
  const std::string line(50, 'x');
  vfile_ptr shared = open(path, "w");
  std::vector<std::jthread> threads;
  for (int thread = 0; thread < 4; ++thread) {
    threads.emplace_back([&] {
      for (int round = 0; round < 200; ++round) {
        // Opening and closing a stream in each round changes the set of open streams while other
        // threads are walking through it to flush.
        const vfile_ptr own = open("/dev/null", "w");
        zbfile_fputs_nl(line.c_str(), shared.get());
        EXPECT_EQ(zbfile_fflush(nullptr), 0);
      }
    });
  }
  // Destroying a jthread waits for it, so the file is read after the last round. Each line was
  // followed by a flush in its thread, so nothing is pending although the stream is still open.
  threads.clear();

  std::string expected;
  for (int count = 0; count < 800; ++count) expected += line + '\n';
  EXPECT_TRUE(read_file(path) == expected);
}

TEST_F(Stream, ACipherSeesEveryByteAtItsOffset) {
  // No cipher functions are installed yet, so setting a cipher fails.
  EXPECT_EQ(zbfile_set_crypt(holding("kept", "r").get(), "", "k"), -1);
  zbfile_set_crypt_func(
      [](const char* alg, const char* key) -> void* { return *alg == 'x' ? new char{*key} : nullptr; },
      [](void* context) { delete static_cast<char*>(context); },
      [](void* context, int direction, void* data, size_t size, int64_t offset) {
        for (char& byte : std::span{static_cast<char*>(data), size}) {
          // The shift depends on the key's first letter and the offset: with k, which is 107, the
          // byte at offset 9 moves by 107 + 2. A piece handed over with a wrong offset would
          // therefore come out garbled.
          byte += (direction == ZBFILE_ENCRYPT ? 1 : -1) * (*static_cast<char*>(context) + offset++ % 7);
        }
      });
  EXPECT_FALSE(open(path + "?alg=unknown&key=k", "w"));
  // The unknown cipher was rejected before the file was emptied for writing.
  EXPECT_EQ(read_file(path), "kept");

  zbfile_set_rw_bsize(16);
  const std::string plain = random_bytes(10000);
  put(open(path + "?alg=x&key=k", "w").get(), plain.substr(0, 5));
  // Appending continues at offset 5, not at 0, so the cipher has to be told the file's real
  // position.
  put(open(path + "?alg=x&key=k", "a").get(), plain.substr(5));
  std::string stored = plain;
  for (size_t at = 0; at < stored.size(); ++at) stored[at] += 'k' + at % 7;
  EXPECT_TRUE(read_file(path) == stored);

  const vfile_ptr f = open(path, "rb");
  EXPECT_EQ(read_rest(f.get(), 3), stored.substr(0, 3));
  // Set in the middle of the file: bytes already read ahead in stored form must still be
  // deciphered, starting from offset 3.
  EXPECT_EQ(zbfile_set_crypt(f.get(), "x", "k"), 0);
  EXPECT_TRUE(read_rest(f.get()) == plain.substr(3));
}

TEST_F(Volumes, APathThroughAnArchiveMountsItWhileTheStreamLives) {
  put(open("/x.zipper/a.7z/in/b.zip/c", "w").get(), "short writes");
  // The volume ends at the first part with an archive extension. The part .zipper does not count,
  // and the later b.zip stays in the inner name. The 12 bytes took six calls.
  EXPECT_EQ(content, "/x.zipper/a.7z in/b.zip/c:short writes");
  EXPECT_FALSE(open("/a.zip/missing", "r"));
  // Once for the closed stream and once for the open that failed after its volume was mounted.
  EXPECT_EQ(unmounts, 2);

  const output_capture log;
  EXPECT_FALSE(open("/bad.zip/c", "r"));
  EXPECT_TRUE(contains(log.text(), "mount [/bad.zip] error: damaged"));
}

TEST_F(Volumes, AMountedOneIsNamedByAnIndexThatStays) {
  const output_capture log;
  EXPECT_FALSE(open("0:name", "r"));
  EXPECT_TRUE(contains(log.text(), "vol_idx=0 > max_vol_count=0"));

  char index[PL_MAX_PATH];
  ASSERT_EQ(zbfile_vfs_mount("first", index), 0);
  ASSERT_EQ(zbfile_vfs_mount("second", index), 0);
  EXPECT_STREQ(index, "1");
  EXPECT_EQ(zbfile_vfs_umount("0"), 0);
  EXPECT_EQ(zbfile_vfs_umount("0"), -1);

  // Unmounting the first volume did not move the second one down to its index.
  EXPECT_TRUE(open("1:name", "r"));
  EXPECT_EQ(content, "second name:");
  // Closing a stream on a volume mounted by hand leaves it mounted; the count still comes from the
  // explicit call.
  EXPECT_EQ(unmounts, 1);
  EXPECT_EQ(zbfile_vfs_umount_all(), 0);
  EXPECT_EQ(unmounts, 2);
}

TEST_F(Volumes, TheLayersShutDownUnmountsThemAndForgetsTheDriverAndTheCipher) {
  char index[PL_MAX_PATH];
  ASSERT_EQ(zbfile_vfs_mount("first", index), 0);
  zbfile_set_crypt_func([](const char*, const char*) -> void* { return new char{}; },
                        [](void* context) { delete static_cast<char*>(context); },
                        [](void*, int, void*, size_t, int64_t) {});
  zbfile_exit();
  EXPECT_EQ(unmounts, 1);

  zbfile_init();
  // Setting the layer up again does not bring the driver back, nor the cipher in the next check.
  // No second volume was mounted, so the count stays at 1.
  EXPECT_EQ(zbfile_vfs_mount("second", index), -1);
  EXPECT_EQ(zbfile_set_crypt(holding("plain", "r").get(), "x", "k"), -1);
  EXPECT_EQ(unmounts, 1);
}

TEST_F(Volumes, ADriverThatTakesNothingHasFailed) {
  most_per_write = 0;
  vfile_ptr f = open("/a.zip/b", "w");
  put(f.get(), "x");
  // A driver that accepts 0 bytes makes no progress, so the waiting byte is reported as an
  // input/output error instead of being tried again without end.
  EXPECT_FAILS(zbfile_fclose(f.release()), -1, EIO);
}
