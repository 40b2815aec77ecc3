/*
 * Mounts archives through `vfs_mount`, reads their members back and compares bytes, errno values
 * and error texts with what is expected. The `Archive` tests build small zip and 7z archives with
 * command line tools in a fresh directory, often change chosen bytes, and mount the result. The
 * `ArchiveStream` tests register a PhysicsFS archiver of their own, whose global counters show
 * which seeks and reads reached it. The `LargeZip` tests cover sizes and offsets around four
 * gibibytes. Handles are declared after the volume or registration they depend on, so that they
 * are released first.
 */
#include <gtest/gtest.h>
#include <physfs.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <set>

#include "libpal/basic/byte_order.h"
#include "libpal/memory/alloc.h"
#include "libpal/string/url.h"
#include "libvfs/drivers/physfs/archive_driver.h"
#include "libvfs/path_commands.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/process.h"

namespace {

// Gives each test its own directory with the same text packed as a zip and as a 7z. Tests may
// overwrite these archives, because the next test packs them anew.
class Archive : public testing::Test {
 protected:
  void SetUp() override {
    // The numbers 0 to 49999, one per line, come to 288890 bytes. Hardly any two stretches are
    // alike, so data from a wrong offset does not compare equal.
    for (int line = 0; line < 50000; ++line) text_ += std::to_string(line) + '\n';
    write_file(dir_ / "text", text_);
    // The upper case extension is meant: it shows that a claim by extension does not depend on
    // case. A failure here is fatal, so the test body does not run without its archives.
    ASSERT_EQ(run_shell("cd " + dir_.path() + " && zip -q a.ZIP text && 7z a a.7z text").status, 0);
  }

  /// The member's bytes; nothing when the mount, the open or a read fails, and then `err_` says why.
  std::optional<std::string> unpack(const std::string& url) {
    // A failed mount leaves its reason in `err_` directly, as there is no volume to ask. The
    // volume is declared before the file, so the file is closed first.
    const vfs_volume_ptr volume{vfs_mount(url.c_str(), &err_)};
    if (!volume) return std::nullopt;
    const vfs_file_ptr file{vfs_open2(volume.get(), "/text", PL_O_RDONLY, 0)};
    // One byte more than the text, so that a member served too long shows up as a difference
    // instead of being cut to the expected length.
    std::string bytes(text_.size() + 1, '\0');
    const ssize_t got = file ? vfs_read(file.get(), bytes.data(), bytes.size(), 0) : -1;
    // Taken while the volume still lives, since the error belongs to it. This runs after a
    // successful read too, so `err_` tells something only when nothing was returned.
    vfs_get_error(volume.get(), &err_);
    return got >= 0 ? std::optional{bytes.substr(0, got)} : std::nullopt;
  }

  temp_dir dir_;
  // What "/text" must read as. It also sets the size of the buffer in `unpack`, so a test that
  // expects a longer member has to change it first.
  std::string text_;
  verr_info err_{};
};

// Tells whether an error text came from the library itself. It compares with the text of each code
// in turn, starting after the code for no error, so a text for success does not count.
bool is_physfs_text(std::string_view text) {
  for (int code = PHYSFS_ERR_OTHER_ERROR; code <= PHYSFS_ERR_APP_CALLBACK; ++code) {
    if (text == PHYSFS_getErrorByCode(static_cast<PHYSFS_ErrorCode>(code))) return true;
  }
  return false;
}

// 64 bits wide, because products such as `5 * GIB` do not fit in 32.
constexpr int64_t GIB = int64_t{1} << 30;
/// How far the archive library reads a compressed member right.
constexpr int64_t LIBRARY_REACH = 4 * GIB;

/// A format of the test's own, whose streams count the seeks that reach them and note how far they were asked to go.
/// Each member repeats BYTES up to its size; "liar" answers every read with one byte more than was asked.
namespace counted {

// The length is no power of two, so offsets cut to 32 bits show: 4294967296 modulo 100000 is
// 67296, and byte 0 and byte 4 GiB of "huge" come from different places in the pattern.
const std::string BYTES = random_bytes(100000);
// Must follow BYTES, whose size it uses when it is initialised. The transparent comparison lets
// `find` take a `string_view`. The map never changes, so views of its keys stay valid for as long
// as streams use them.
const std::map<std::string, uint64_t, std::less<>> MEMBERS = {
    {"member", BYTES.size()}, {"huge", 5 * GIB}, {"liar", 1000}};
// Both counters are shared by all streams and tests, so a test sets the one it checks to a known
// value first.
int seeks = 0;
uint64_t furthest = 0;

// The state of one open stream, held in `opaque`. `member` is a view of a key in MEMBERS and owns
// nothing.
struct place {
  std::string_view member;
  uint64_t position;
};

// Declared ahead because `duplicate` in STREAM calls it, while its definition copies STREAM.
PHYSFS_Io* open_stream(place at);

place& place_of(PHYSFS_Io* io) { return *static_cast<place*>(io->opaque); }

// The table that `open_stream` copies for each stream. Its functions keep no state of their own
// apart from the two counters; the rest is reached through `opaque`.
constexpr PHYSFS_Io STREAM{
    .read = [](PHYSFS_Io* io, void* buffer, PHYSFS_uint64 length) -> PHYSFS_sint64 {
      place& at = place_of(io);
      const uint64_t size = MEMBERS.find(at.member)->second;
      // The inner `min` keeps the subtraction from wrapping when a seek went past the end. With
      // size 1000, position 990 and length 100 this gives 10; with position 2000 it gives 0.
      const uint64_t count = std::min<uint64_t>(length, size - std::min(at.position, size));
      // The content is computed from the position, so "huge" has 5 GiB without taking any memory
      // or disk.
      for (uint64_t i = 0; i < count; ++i) static_cast<char*>(buffer)[i] = BYTES[(at.position + i) % BYTES.size()];
      at.position += count;
      furthest = std::max(furthest, at.position);
      // For "liar" only the answer is one too high; the buffer gets no more than `count` bytes, so
      // the extra one is never written.
      return static_cast<PHYSFS_sint64>(count + (at.member == "liar" ? 1 : 0));
    },
    .write = [](PHYSFS_Io*, const void*, PHYSFS_uint64) -> PHYSFS_sint64 { return -1; },
    .seek =
        [](PHYSFS_Io* io, PHYSFS_uint64 offset) {
          // Counts each call, even one to the position the stream already has, so a needless seek
          // is noticed. Any offset is accepted and noted in `furthest`, leaving it to the caller
          // to keep within limits.
          ++seeks;
          place_of(io).position = offset;
          furthest = std::max<uint64_t>(furthest, offset);
          return 1;
        },
    .tell = [](PHYSFS_Io* io) { return static_cast<PHYSFS_sint64>(place_of(io).position); },
    .length = [](PHYSFS_Io* io) { return static_cast<PHYSFS_sint64>(MEMBERS.find(place_of(io).member)->second); },
    .duplicate = [](PHYSFS_Io* io) { return open_stream(place_of(io)); },
    .flush = [](PHYSFS_Io*) { return 1; },
    .destroy =
        [](PHYSFS_Io* io) {
          // The place goes first, as it is found through `io`.
          delete &place_of(io);
          delete io;
        },
};

// The caller owns the result and releases it through `destroy`. `at` is copied, so a duplicate
// starts at the position of its source and moves on independently.
PHYSFS_Io* open_stream(place at) {
  auto* const io = new PHYSFS_Io{STREAM};
  io->opaque = new place{at};
  return io;
}

// Has the signature of the archiver's open functions, so it serves directly for writing and
// appending. `remove` and `mkdir` call it for the error code and turn its null into 0, which means
// failure there.
PHYSFS_Io* refuse(void*, const char*) {
  PHYSFS_setErrorCode(PHYSFS_ERR_READ_ONLY);
  return nullptr;
}

// A flat, read-only archive whose members are those of MEMBERS, whatever the archive file holds.
// An empty file with the right extension is therefore enough to mount it.
constexpr PHYSFS_Archiver FORMAT{
    .info = {.extension = "counted", .description = "", .author = "", .url = ""},
    .openArchive = [](PHYSFS_Io* io, const char* name, int, int* claimed) -> void* {
      *claimed = std::string_view{name}.ends_with(".counted");
      // The stream itself becomes the archive's handle, so a claimed archive owns it until
      // `closeArchive` destroys it. Without a claim it stays with the library.
      return *claimed != 0 ? io : nullptr;
    },
    .enumerate =
        [](void*, const char* dir, PHYSFS_EnumerateCallback add, const char* shown, void* data) {
          for (const auto& [name, size] : MEMBERS) {
            // Only the root, whose name is empty, has entries. A callback that wants no more ends
            // the walk with an error.
            if (*dir == '\0' && add(data, shown, name.c_str()) != PHYSFS_ENUM_OK) return PHYSFS_ENUM_ERROR;
          }
          return PHYSFS_ENUM_OK;
        },
    .openRead =
        [](void*, const char* name) {
          const auto member = MEMBERS.find(name);
          return member != MEMBERS.end() ? open_stream({member->first, 0}) : refuse(nullptr, name);
        },
    .openWrite = refuse,
    .openAppend = refuse,
    .remove = [](void*, const char*) { return static_cast<int>(refuse(nullptr, nullptr) != nullptr); },
    .mkdir = [](void*, const char*) { return static_cast<int>(refuse(nullptr, nullptr) != nullptr); },
    .stat =
        [](void*, const char* name, PHYSFS_Stat* out) {
          const auto member = MEMBERS.find(name);
          // Three outcomes: a member is a regular file with its size, the empty name is the root
          // directory, and any other name fails with "not found".
          const bool is_member = member != MEMBERS.end();
          if (!is_member && *name != '\0') PHYSFS_setErrorCode(PHYSFS_ERR_NOT_FOUND);
          *out = {.filesize = is_member ? static_cast<PHYSFS_sint64>(member->second) : 0,
                  .filetype = is_member ? PHYSFS_FILETYPE_REGULAR : PHYSFS_FILETYPE_DIRECTORY,
                  .readonly = 1};
          return static_cast<int>(is_member || *name == '\0');
        },
    .closeArchive = [](void* io) { static_cast<PHYSFS_Io*>(io)->destroy(static_cast<PHYSFS_Io*>(io)); },
};

/// For the life of a test, which mounts its archives after it.
class registration {
 public:
  registration() {
    // Registering fails while the library is not initialised, so this has to come first.
    libvfs_init();
    EXPECT_NE(PHYSFS_registerArchiver(&FORMAT), 0) << PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
  }
  registration(const registration&) = delete;
  registration& operator=(const registration&) = delete;
  // The library refuses to drop an archiver while an archive of its format is open. Tests
  // therefore declare the registration before the volume, which makes it the last to go.
  ~registration() { PHYSFS_deregisterArchiver(FORMAT.info.extension); }
};

}  // namespace counted

// Sixteen digits with leading zeros, so every mark has the same length: offset 100 gives
// "0000000000000100". The buffer has one more place for the closing NUL.
std::string mark_of(int64_t offset) {
  char text[17];
  snprintf(text, sizeof text, "%016" PRId64, offset);
  return text;
}

/// An archive of one member "big" of zeros with marks in it, written as large_zip.py says.
std::string large_zip(const temp_dir& dir, const std::string& method, const std::string& mode, int64_t size,
                      const std::vector<int64_t>& marks) {
  std::string command = "/usr/bin/python3 " ZBUE_SOURCE_DIR "/tests/support/large_zip.py " + (dir / "large.zip") + ' ' +
                        method + ' ' + std::to_string(size) + ' ' + mode;
  for (const int64_t mark : marks) command += ' ' + std::to_string(mark);
  // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a function
  // that returns one. The path is returned even when the script failed, and the mount then fails
  // as well.
  EXPECT_EQ(run_shell(command).status, 0) << command;
  return dir / "large.zip";
}

// Returns what was read, cut to the count. An empty string means the end of the member, and
// "<failed>" an error, so a test can tell the two apart in one comparison.
std::string read_at(vfs_handle* file, int64_t offset, size_t size) {
  std::string bytes(size, '\0');
  const ssize_t got = vfs_read_raw(file, bytes.data(), size, offset);
  return got >= 0 ? bytes.substr(0, got) : "<failed>";
}

}  // namespace

TEST_F(Archive, AnExtensionClaimsOnlyALocalRegularFile) {
  libvfs_init();
  // A directory with a claimed extension, to show that the name alone does not decide.
  std::filesystem::create_directory(dir_ / "folder.zip");
  const struct {
    std::string url;
    bool claimed;
  } cases[] = {
      {dir_ / "a.ZIP", true},       {"file://" + (dir_ / "a.7z"), true},      {dir_ / "text?mount_fs=physfs", true},
      {dir_ / "folder.zip", false}, {"zbp://host" + (dir_ / "a.ZIP"), false}, {dir_ / "text", false},
  };
  // `probe` answers 0 for a claim. "text" is claimed only when the query names the driver, and a
  // host of another scheme is not claimed at all.
  for (const auto& [url, claimed] : cases) EXPECT_EQ(archive_driver.probe(url.c_str()) == 0, claimed) << url;
  // Even naming the driver in the query does not make it mount a path of another scheme.
  EXPECT_FALSE(unpack("zbp://host" + (dir_ / "a.ZIP?mount_fs=physfs")));
}

TEST_F(Archive, OnlyOneOfThisMachineMounts) {
  EXPECT_EQ(unpack("file://localhost" + (dir_ / "a.ZIP")), text_);
  EXPECT_FALSE(unpack("file://otherhost" + (dir_ / "a.ZIP")));
  EXPECT_STREQ(err_.text, "unsupported host [otherhost]");
}

TEST_F(Archive, MountsFromMemoryAndTwiceAtOnce) {
  const std::string image = read_file(dir_ / "a.7z");
  char url[PL_MAX_URL];
  // The URL describes the bytes where they lie in `image`, which must therefore outlive the mount.
  // It has no extension, so the query has to name the type.
  url_mem_name_fmt(url, image.data(), image.size());
  EXPECT_EQ(unpack(url + std::string{"?mount_fs=physfs&ftype=7z"}), text_);
  EXPECT_FALSE(unpack("mem://nonsense?mount_fs=physfs"));
  EXPECT_EQ(err_.code, VERR_BAD_ARGUMENT);

  // `first` stays mounted while `unpack` mounts and releases the same archive. The `stat`
  // afterwards shows that releasing the second mount did not take the first one with it.
  const vfs_volume_ptr first{vfs_mount((dir_ / "a.ZIP").c_str(), nullptr)};
  EXPECT_EQ(unpack(dir_ / "a.ZIP"), text_);
  os_file_stat status;
  EXPECT_EQ(vfs_stat(first.get(), "/text", &status), 0);
}

TEST_F(Archive, DamageIsAnErrorAndNeverShortData) {
  for (const std::string name : {"a.ZIP", "a.7z"}) {
    const std::string whole = read_file(dir_ / name);
    // Overwrites `length` bytes of a copy with as many 0xff bytes, so the size and all later
    // offsets stay as they were.
    const auto garbled = [&](size_t at, size_t length) {
      return std::string{whole}.replace(at, length, length, '\xff');
    };
    const struct {
      std::string bytes;
      // If true, both an error and the full text are accepted; text that is short or altered still
      // fails the test.
      bool may_be_whole;  ///< When the damage is where it need not be seen.
    } cases[] = {
        {whole.substr(0, whole.size() / 2), false},
        {garbled(whole.size() / 2, 200), false},
        {whole.substr(0, whole.size() - 1), true},
        {whole.substr(0, 40), false},
        {garbled(0, 40), false},
        {garbled(whole.size() - 40, 40), false},
        {"", false},
    };
    for (const auto& [bytes, may_be_whole] : cases) {
      write_file(dir_ / name, bytes);
      const std::optional<std::string> got = unpack(dir_ / name);
      if (got && may_be_whole) {
        EXPECT_TRUE(*got == text_) << name << " of " << bytes.size();
      } else {
        // Reached also when damage that may go unseen was seen. The error must then carry one of
        // the library's own texts.
        EXPECT_FALSE(got.has_value()) << name << " of " << bytes.size();
        EXPECT_TRUE(is_physfs_text(err_.text)) << name << " of " << bytes.size() << ": " << err_.text;
      }
    }
  }
}

TEST_F(Archive, AMountThatFailsSaysWhy) {
  ASSERT_EQ(run_shell("cd " + dir_.path() + " && zip -q -fz zip64.zip text").status, 0);
  std::string bytes = read_file(dir_ / "zip64.zip");
  // The locator of the zip64 end record, which then points elsewhere.
  const size_t locator = bytes.rfind("PK\x06\x07");
  ASSERT_NE(locator, std::string::npos);
  // The offset of the zip64 end record is 8 bytes into the locator, after the signature and a disk
  // number of 4 bytes each. The new value is 0x3039, or 12345, in little-endian order. The
  // explicit length keeps the NUL bytes in the string.
  bytes.replace(locator + 8, 8, std::string("\x39\x30\0\0\0\0\0\0", 8));
  write_file(dir_ / "zip64.zip", bytes);
  EXPECT_FALSE(unpack(dir_ / "zip64.zip").has_value());
  EXPECT_STREQ(err_.text, "corrupted");
}

TEST_F(Archive, DamagedDataAndMembersThatCannotBeServedAreIoErrorsAndOnlyAMissingOneIsNotFound) {
  const std::string whole = read_file(dir_ / "a.ZIP");
  const size_t entry = whole.find("PK\1\2");
  ASSERT_NE(entry, std::string::npos);
  const auto with_size = [&](uint32_t size) {
    std::string image = whole;
    // The uncompressed size is 24 bytes into a central directory entry. Only the directory is
    // changed; the data and its checksum stay valid, so the size is the sole contradiction.
    store_le<uint32_t>(&image[entry + 24], size);
    return image;
  };
  ASSERT_EQ(run_shell("cd " + dir_.path() + " && mkdir d && echo >'d/a\\b' && cd d && zip -q ../bs.zip 'a\\b'").status,
            0);
  const struct {
    const char* what;
    std::string archive;
    std::string member;
    int error;
  } cases[] = {
      {"a damaged deflate stream", std::string{whole}.replace(whole.size() / 2, 8, 8, '\x55'), "/text", EIO},
      {"a size that is too large", with_size(text_.size() + 1000), "/text", EIO},
      {"a size that is too small", with_size(text_.size() - 1000), "/text", EIO},
      {"a name that the library refuses", read_file(dir_ / "bs.zip"), "/a\\b", EIO},
      {"no such member", whole, "/none", ENOENT},
  };
  for (const auto& [what, archive, member, error] : cases) {
    write_file(dir_ / "x.zip", archive);
    const vfs_volume_ptr volume{vfs_mount((dir_ / "x.zip").c_str(), nullptr)};
    ASSERT_TRUE(volume) << what;
    // Has room for more than the 1000 bytes by which one case overstates the size, so the read
    // asks for everything the directory promises.
    std::string bytes(text_.size() + 2000, '\0');
    const vfs_file_ptr file{vfs_open2(volume.get(), member.c_str(), PL_O_RDONLY, 0)};
    // The library may notice a fault on opening or only on reading; both count as -1 here, and the
    // checks below then look at the reason.
    EXPECT_EQ(file ? vfs_read(file.get(), bytes.data(), bytes.size(), 0) : -1, -1) << what;
    EXPECT_EQ(vfs_get_errno(volume.get()), error) << what << ": " << vfs_get_errstr(volume.get());
    EXPECT_TRUE(is_physfs_text(vfs_get_errstr(volume.get()))) << what;
  }
}

TEST_F(Archive, AChangedByteInAZipFailsEveryReadOfTheEnd) {
  for (const std::string options : {"-0", "-0 -fz"}) {
    ASSERT_EQ(run_shell("cd " + dir_.path() + " && rm -f s.zip && zip -q " + options + " s.zip text").status, 0);
    ASSERT_EQ(unpack(dir_ / "s.zip"), text_) << options;
    std::string image = read_file(dir_ / "s.zip");
    // Without compression a changed byte leaves length and structure intact, so only the checksum
    // can give it away. Byte 1000 lies early in the text, far from the end that the reads below
    // ask for.
    image[1000] ^= 1;
    write_file(dir_ / "s.zip", image);

    {
      // The end, read first, would stay with the kernel, which would not ask for it again in a read of the whole.
      const vfs_volume_ptr volume{vfs_mount((dir_ / "s.zip").c_str(), nullptr)};
      const vfs_file_ptr file{vfs_open(volume.get(), "/text", OS_FILE_READ)};
      // The last byte itself is unchanged, yet reading it must fail, because the member as a whole
      // does not match its sum. `image` serves only as a buffer from here on.
      EXPECT_EQ(vfs_read_raw(file.get(), image.data(), 1, std::ssize(text_) - 1), -1) << options;
    }
    // The kernel keeps what it has read, and asks through the next handle only for the rest.
    const vfs_volume_ptr volume{vfs_mount((dir_ / "s.zip").c_str(), nullptr)};
    // Opens a new handle for each read, so what the later reads find cannot depend on one handle's
    // state.
    const auto read_at = [&](int64_t offset, size_t size) {
      return vfs_read_raw(vfs_file_ptr{vfs_open(volume.get(), "/text", OS_FILE_READ)}.get(), image.data(), size,
                          offset);
    };
    // This range includes the changed byte and is still answered, as it stops before the end of
    // the member. The two reads after it reach the end and must fail.
    EXPECT_EQ(read_at(0, 5000), 5000);
    EXPECT_EQ(read_at(4096, text_.size()), -1) << options;
    EXPECT_EQ(read_at(std::ssize(text_) - 1, 1), -1) << options;
  }
}

TEST_F(Archive, ALinkReadsAsItsFileAndOneToADirectoryIsNoEmptyFile) {
  ASSERT_EQ(run_shell("cd " + dir_.path() + " && mkdir d && mv text d && ln -s d/text text && ln -s d to-d && " +
                      "zip -qry l.zip d text to-d")
                .status,
            0);
  EXPECT_EQ(unpack(dir_ / "l.zip"), text_);
  const vfs_volume_ptr volume{vfs_mount((dir_ / "l.zip").c_str(), nullptr)};
  // Opening has to fail here: a handle that merely read nothing would pass for an empty file.
  EXPECT_EQ(vfs_open(volume.get(), "/to-d", OS_FILE_READ), nullptr);
  EXPECT_EQ(vfs_get_errno(volume.get()), EIO);
}

TEST_F(Archive, ANameThatCannotBeServedAsTheArchiveHoldsItIsLeftOutAndOnlyAnAbsentOneIsNotFound) {
  // Python writes the names as they are given; the NUL goes in afterwards, in both of the places that hold the name.
  const std::string zip = dir_ / "names.zip";
  ASSERT_EQ(run_program({"/usr/bin/python3", "-c",
                         "import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                         "  for name in ['plain', 'nulXname', '/abs', 'a:b', '../up', 'dir/in']:\n"
                         "    z.writestr(zipfile.ZipInfo(name), name)\n",
                         zip})
                .status,
            0);
  std::string bytes = read_file(zip);
  // "nulXname" becomes "nul", a NUL and "name". The length stays 8, so no offset in the archive
  // moves, and the loop ends because a changed name no longer matches.
  for (size_t at = bytes.find("nulXname"); at != std::string::npos; at = bytes.find("nulXname", at))
    bytes[at + 3] = '\0';
  write_file(zip, bytes);

  const vfs_volume_ptr volume{vfs_mount(zip.c_str(), nullptr)};
  ASSERT_TRUE(volume);
  std::set<std::string> names;
  const vfs_dir_ptr root{vfs_opendir(volume.get(), "/")};
  ASSERT_TRUE(root) << vfs_get_errstr(volume.get());
  while (const os_dirent* entry = vfs_readdir(root.get())) names.insert(entry->name);
  // "dir" is listed because of the member "dir/in". The other four names are left out whole, with
  // no shortened or cleaned form such as "nul", "abs" or "up" in their place.
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "plain", "dir"}));

  const struct {
    const char* path;
    int error;
  } cases[] = {
      {"/plain", 0}, {"/dir/in", 0},   {"/nul", ENOENT}, {"/abs", ENOENT},
      {"/a:b", EIO}, {"/c:d", ENOENT}, {"/up", ENOENT},
  };
  // `stat` and `open` must agree on every path, with 0 meaning success. "/a:b" and "/c:d" are both
  // names the library refuses, but only the first is in the archive, hence EIO for one and ENOENT
  // for the other.
  for (const auto& [path, error] : cases) {
    os_file_stat status;
    EXPECT_EQ(vfs_stat(volume.get(), path, &status) == 0 ? 0 : vfs_get_errno(volume.get()), error) << path;
    const vfs_file_ptr file{vfs_open2(volume.get(), path, PL_O_RDONLY, 0)};
    EXPECT_EQ(file ? 0 : vfs_get_errno(volume.get()), error) << path;
  }
  EXPECT_EQ(vfs_open2(volume.get(), "/a:b", PL_O_RDONLY, 0), nullptr);
  EXPECT_STREQ(vfs_get_errstr(volume.get()), "filename is illegal or insecure");
}

TEST_F(Archive, AZipWithOtherBytesInFrontHasItsSumsCheckedAndOneStoredInAnotherKindIsNot) {
  const std::string sound = read_file(dir_ / "a.ZIP");
  // `zip -A` corrects the offsets in fixed.zip for the 1000 bytes in front. In linked.zip, `-y`
  // keeps "first" as a link, and it is named before "text" so that the link is the earlier member.
  ASSERT_EQ(run_shell("cd " + dir_.path() + " && zip -q -0 stored.zip text && (head -c 1000 /dev/urandom; cat a.ZIP) " +
                      "> fixed.zip && zip -qA fixed.zip && ln -s text first && zip -qy -0 linked.zip first text")
                .status,
            0);
  const std::string stored = read_file(dir_ / "stored.zip");
  const std::string linked = read_file(dir_ / "linked.zip");
  const auto flipped = [](std::string bytes, size_t at) {
    bytes[at] ^= 1;
    return bytes;
  };
  const struct {
    const char* what;
    std::string archive;
  } cases[] = {
      {"a stored member, behind other bytes", "other bytes first" + flipped(stored, stored.size() / 2)},
      {"a deflated member, behind other bytes", "other bytes first" + flipped(sound, sound.size() / 2)},
      {"a deflated member, with the offsets set right",
       flipped(read_file(dir_ / "fixed.zip"), 1000 + sound.size() / 2)},
      // The library shows a link as a link, not as the file that the directory records.
      {"a stored member, after a link", flipped(linked, linked.find("textUT") + text_.size() / 2)},
  };
  for (const auto& [what, archive] : cases) {
    write_file(dir_ / "x.zip", archive);
    EXPECT_FALSE(unpack(dir_ / "x.zip")) << what;
    EXPECT_EQ(err_.code, VERR_DEVICE_IO) << what << ": " << err_.text;
  }
  // The counterpart to the cases above: the bytes in front alone are no damage, so a sound archive
  // behind them must still be read in full.
  write_file(dir_ / "x.zip", "other bytes first" + sound);
  EXPECT_EQ(unpack(dir_ / "x.zip"), text_);

  // The end of a zip that is stored last in a 7z archive, under the name of the zip's own member, is no end of the
  // archive's own.
  ASSERT_EQ(run_shell("cd " + dir_.path() + " && cp stored.zip text && 7z a -mx0 outer.7z text").status, 0);
  // `unpack` sizes its buffer by `text_`, and the member is now the whole of stored.zip, which is
  // longer than the text inside it.
  text_ = stored;
  EXPECT_TRUE(unpack(dir_ / "outer.7z") == stored) << err_.text;
}

TEST_F(Archive, OnceDamageIsFoundNoReadOfTheMemberIsAnswered) {
  std::string image = read_file(dir_ / "a.ZIP");
  // Near the end of the deflated data, where the change makes the library answer two bytes short.
  image[109056] ^= 0x10;
  write_file(dir_ / "x.zip", image);
  const vfs_volume_ptr volume{vfs_mount((dir_ / "x.zip").c_str(), nullptr)};
  const auto read_at = [&](int64_t offset, size_t size) {
    const vfs_file_ptr file{vfs_open(volume.get(), "/text", OS_FILE_READ)};
    std::string bytes(size, '\0');
    const ssize_t got = vfs_read_raw(file.get(), bytes.data(), size, offset);
    // Checks errno only for a failed read; for an answered one both sides are 0.
    EXPECT_EQ(got < 0 ? vfs_get_errno(volume.get()) : 0, got < 0 ? EIO : 0);
    return got;
  };
  EXPECT_EQ(read_at(0, 100), 100);
  EXPECT_EQ(read_at(0, text_.size()), -1);
  // The same read succeeded above. Each call opens its own handle, so the finding must be kept
  // beyond the handle that made it.
  EXPECT_EQ(read_at(0, 100), -1);
  EXPECT_EQ(read_at(1000, 1), -1);
}

/// Fills each new block with one byte, as memory that was used before would be.
struct dirty_memory {
  // Static, because the hooks are plain function pointers and their lambdas can capture nothing.
  // Only one fill can be in force at a time.
  static inline unsigned char fill = 0;
  // Initialised before the constructor body replaces the hooks, so it holds the table that the
  // destructor puts back.
  const pl_malloc_table saved = pl_malloc_hooks;

  explicit dirty_memory(unsigned char with) {
    fill = with;
    pl_malloc_init([](size_t size) { return std::memset(std::malloc(size), fill, size); },
                   [](void* block, size_t size) {
                     return block != nullptr ? std::realloc(block, size) : std::memset(std::malloc(size), fill, size);
                   },
                   std::free);
  }
  dirty_memory(const dirty_memory&) = delete;
  dirty_memory& operator=(const dirty_memory&) = delete;
  ~dirty_memory() { pl_malloc_init(saved.malloc, saved.realloc, saved.free); }
};

TEST_F(Archive, DamagedDataNeverBringsOutWhatTheMemoryHeldBefore) {
  std::string image = read_file(dir_ / "a.ZIP");
  // A byte of the deflated data whose change makes the library copy from where it wrote nothing.
  image[456] ^= 0x10;
  write_file(dir_ / "x.zip", image);
  const auto read_all = [&](unsigned char fill) {
    // Declared first, so the hooks are restored only after the file and the volume have released
    // their blocks.
    const dirty_memory memory{fill};
    const vfs_volume_ptr volume{vfs_mount((dir_ / "x.zip").c_str(), nullptr)};
    const vfs_file_ptr file{vfs_open(volume.get(), "/text", OS_FILE_READ)};
    std::string bytes;
    char block[4096];
    // Stops at the end or at the first error and keeps what was delivered until then, since that
    // is what could hold stale memory.
    for (ssize_t got = 0; (got = vfs_read_raw(file.get(), block, sizeof block, VFS_CURRENT_OFFSET)) > 0;) {
      bytes.append(block, got);
    }
    return bytes;
  };
  const std::string first = read_all(0xaa);
  // Makes sure the case tests something: the output must be non-empty and differ from the real
  // text. If nothing came out, both sides would be empty and this would fail.
  EXPECT_NE(first, text_.substr(0, first.size()));
  // With another fill, any byte taken from unwritten memory would change from 0xaa to 0x55 and the
  // two outputs would differ.
  EXPECT_TRUE(first == read_all(0x55));
}

TEST_F(Archive, ALibraryHandleIgnoresAQuerySeeksOnlyFromTheStartAndNeverWrites) {
  const vfs_volume_ptr volume{vfs_mount((dir_ / "a.ZIP").c_str(), nullptr)};
  const vfs_file_ptr file{vfs_open(volume.get(), "//text?key=1", OS_FILE_READ)};
  char bytes[5] = {};
  EXPECT_EQ(vfs_lseek(file.get(), 4, SEEK_SET), 4);
  EXPECT_EQ(vfs_read(file.get(), bytes, 4, VFS_CURRENT_OFFSET), 4);
  EXPECT_STREQ(bytes, "2\n3\n");
  EXPECT_EQ(vfs_lseek(file.get(), 0, SEEK_END), -1);
  EXPECT_STREQ(vfs_get_errstr(volume.get()), "ony support whence==0");
  EXPECT_EQ(vfs_write(file.get(), "x", 1, 0), -1);
  EXPECT_STREQ(vfs_get_errstr(volume.get()), "file open for reading");
}

TEST(ArchiveStream, IsSoughtOnlyWhereAReadDoesNotContinueTheLastOne) {
  const counted::registration format;
  counted::seeks = 0;
  const temp_dir dir;
  write_file(dir / "a.counted", "");
  const vfs_volume_ptr volume{vfs_mount((dir / "a.counted").c_str(), nullptr)};
  ASSERT_TRUE(volume);
  const vfs_file_ptr file{vfs_open2(volume.get(), "/member", PL_O_RDONLY, 0)};
  ASSERT_TRUE(file) << vfs_get_errstr(volume.get());

  std::string bytes(counted::BYTES.size(), '\0');
  constexpr size_t BLOCK = 4096;
  // 100000 bytes make 24 full blocks and a last one of 1696. The offset is passed explicitly each
  // time, so the driver itself has to see that it continues the last read.
  for (size_t at = 0; at < bytes.size(); at += BLOCK) {
    const size_t length = std::min(BLOCK, bytes.size() - at);
    ASSERT_EQ(vfs_read_raw(file.get(), &bytes[at], length, static_cast<int64_t>(at)), static_cast<ssize_t>(length));
  }
  EXPECT_TRUE(bytes == counted::BYTES);
  // The counter was cleared before the mount, so opening the member must not seek either.
  EXPECT_EQ(counted::seeks, 0);

  // The stream stands at 100000 now, so going back to 5 takes exactly one seek.
  EXPECT_EQ(vfs_read_raw(file.get(), bytes.data(), 10, 5), 10);
  EXPECT_EQ(bytes.substr(0, 10), counted::BYTES.substr(5, 10));
  EXPECT_EQ(counted::seeks, 1);
}

TEST(ArchiveStream, IsNeverAskedForWhatItCannotReadNorBelievedWhenItAnswersMoreThanWasAsked) {
  const counted::registration format;
  const temp_dir dir;
  write_file(dir / "a.counted", "");
  const vfs_volume_ptr volume{vfs_mount((dir / "a.counted").c_str(), nullptr)};
  ASSERT_TRUE(volume);
  os_file_stat status;
  ASSERT_EQ(vfs_stat(volume.get(), "/huge", &status), 0);
  EXPECT_EQ(status.size, 5 * GIB);
  const vfs_file_ptr file{vfs_open2(volume.get(), "/huge", PL_O_RDONLY, 0)};
  ASSERT_TRUE(file);
  // Cleared after the open, so that it covers just the reads and seeks that follow.
  counted::furthest = 0;

  // Repeats the pattern as the stream does. Offset 4294967288, for example, starts at byte 67288
  // of BYTES.
  const auto expected = [](int64_t offset, size_t size) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) bytes += counted::BYTES[(offset + i) % counted::BYTES.size()];
    return bytes;
  };
  // Ends exactly at the limit, which is still allowed.
  EXPECT_TRUE(read_at(file.get(), LIBRARY_REACH - 8, 8) == expected(LIBRARY_REACH - 8, 8));
  // Not even the part below the limit of a read that crosses it: the kernel takes a short count for the end.
  const struct {
    int64_t offset;
    size_t size;
  } refused[] = {{LIBRARY_REACH - 8, 100}, {LIBRARY_REACH, 1}, {5 * GIB - 1, 100}};
  for (const auto& [offset, size] : refused) {
    EXPECT_EQ(read_at(file.get(), offset, size), "<failed>") << offset;
    EXPECT_EQ(vfs_get_errno(volume.get()), EFBIG) << offset;
  }
  EXPECT_STREQ(vfs_get_errstr(volume.get()), "the archive library reads only the first 4294967296 bytes of [huge]");
  // At the end of the member there is nothing to read, so this is an empty answer and no error,
  // although the offset is beyond the limit.
  EXPECT_EQ(read_at(file.get(), 5 * GIB, 1), "");
  // No place that a caller passes makes the sum with a count overflow.
  EXPECT_EQ(vfs_lseek(file.get(), INT64_MAX, SEEK_SET), -1);
  EXPECT_EQ(vfs_get_errno(volume.get()), EFBIG);
  for (const int64_t offset : {int64_t{-2}, INT64_MIN}) {
    EXPECT_EQ(vfs_lseek(file.get(), offset, SEEK_SET), -1) << offset;
    EXPECT_EQ(vfs_get_errno(volume.get()), EINVAL) << offset;
    EXPECT_EQ(read_at(file.get(), offset, 1), "<failed>") << offset;
  }
  EXPECT_EQ(vfs_lseek(file.get(), LIBRARY_REACH, SEEK_SET), -1);
  // The refused seeks before this leave the handle usable, and the next read starts from the
  // position set here.
  EXPECT_EQ(vfs_lseek(file.get(), 100, SEEK_SET), 100);
  EXPECT_TRUE(read_at(file.get(), VFS_CURRENT_OFFSET, 4) == expected(100, 4));
  // The stream notes both seeks and reads, so a refused request that had been passed on would show
  // here.
  EXPECT_LE(counted::furthest, uint64_t{LIBRARY_REACH});

  const vfs_file_ptr liar{vfs_open2(volume.get(), "/liar", PL_O_RDONLY, 0)};
  // Ten bytes are asked for and eleven reported. Taking that count would mean handing out a byte
  // that nobody wrote.
  EXPECT_EQ(read_at(liar.get(), 0, 10), "<failed>");
  EXPECT_EQ(vfs_get_errno(volume.get()), EIO);
  // Only 10 bytes are left from 990, and the stream reports 11, which would lie past the end of
  // the member even though it is below the 100 asked for.
  EXPECT_TRUE(read_at(liar.get(), 990, 100) == "<failed>");
}

TEST(LargeZip, AStoredMemberIsReadRightPastFourGibibytesAndNeverPastItsEnd) {
  const temp_dir dir;
  // One mebibyte past the limit. The last of the marks below ends exactly with the member, as each
  // is 16 bytes long.
  constexpr int64_t SIZE = LIBRARY_REACH + (1 << 20);
  const vfs_volume_ptr volume{
      vfs_mount(large_zip(dir, "stored", "seekable", SIZE, {100, LIBRARY_REACH + 1000, SIZE - 16}).c_str(), nullptr)};
  ASSERT_TRUE(volume);
  os_file_stat status;
  ASSERT_EQ(vfs_stat(volume.get(), "/big", &status), 0);
  EXPECT_EQ(status.size, SIZE);
  const vfs_file_ptr file{vfs_open2(volume.get(), "/big", PL_O_RDONLY, 0)};
  EXPECT_EQ(read_at(file.get(), LIBRARY_REACH + 1000, 16), mark_of(LIBRARY_REACH + 1000));
  EXPECT_EQ(read_at(file.get(), VFS_CURRENT_OFFSET, 4), std::string(4, '\0'));
  // Asks for 100 bytes where 16 remain, so the result must be just the mark.
  EXPECT_EQ(read_at(file.get(), SIZE - 16, 100), mark_of(SIZE - 16));
  EXPECT_EQ(read_at(file.get(), 100, 16), mark_of(100));
}

TEST(LargeZip, AMemberWithItsSizeOnlyInTheZip64FieldsHasThatSize) {
  // Sizes in the zip64 fields, with no zip64 end record that would send the library to look for them.
  const std::string zip64_sizes = "0100 1000 0500000000000000 0500000000000000";
  // The 32-bit sizes are all ones, which refers to the extra field: tag 1, 16 bytes, then both
  // sizes as 5. The directory starts at 0x3a, or 58: a header of 30, a name of 3, an extra field
  // of 20 and 5 bytes of data. It is 0x45, or 69, long: 46 and 3 and 20.
  const std::string archive =
      from_hex("504b0304 2d00 0000 0000 0000 2100 86a61036 ffffffff ffffffff 0300 1400") + "big" +
      from_hex(zip64_sizes) + "hello" +
      from_hex(
          "504b0102 2d03 2d00 0000 0000 0000 2100 86a61036 ffffffff ffffffff 0300 1400 0000 0000 0000 00000000"
          "00000000") +
      "big" + from_hex(zip64_sizes) + from_hex("504b0506 0000 0000 0100 0100 45000000 3a000000 0000");
  const temp_dir dir;
  write_file(dir / "zip64.zip", archive);
  const vfs_volume_ptr volume{vfs_mount((dir / "zip64.zip").c_str(), nullptr)};
  os_file_stat status;
  ASSERT_EQ(vfs_stat(volume.get(), "/big", &status), 0);
  EXPECT_EQ(status.size, 5);
  EXPECT_EQ(read_at(vfs_file_ptr{vfs_open2(volume.get(), "/big", PL_O_RDONLY, 0)}.get(), 0, 100), "hello");
}

TEST(LargeZip, AMemberStreamedPastFourGibibytesHasItsSizeOrIsRefused) {
  const temp_dir dir;
  constexpr int64_t SIZE = LIBRARY_REACH + (1 << 20);
  const vfs_volume_ptr volume{vfs_mount(large_zip(dir, "deflated", "stream", SIZE, {100}).c_str(), nullptr)};
  ASSERT_TRUE(volume);
  os_file_stat status;
  // Some versions of Python write local headers that the library takes for damage.
  if (vfs_stat(volume.get(), "/big", &status) != 0) {
    // Refusing the member is accepted, but only as damage; ENOENT would deny that it exists.
    EXPECT_EQ(vfs_get_errno(volume.get()), EIO);
    return;
  }
  EXPECT_EQ(status.size, SIZE);
  const vfs_file_ptr file{vfs_open2(volume.get(), "/big", PL_O_RDONLY, 0)};
  EXPECT_EQ(read_at(file.get(), 100, 16), mark_of(100));
  // Here the limit is one byte lower than for "huge", as the message below says, so the first byte
  // of this read is already out of reach.
  EXPECT_EQ(read_at(file.get(), LIBRARY_REACH - 1, 16), "<failed>");
  EXPECT_EQ(vfs_get_errno(volume.get()), EFBIG);
  EXPECT_STREQ(vfs_get_errstr(volume.get()), "the archive library reads only the first 4294967295 bytes of [big]");
}

TEST(LargeZip, AMemberPastFourGibibytesOfAZipWithOtherBytesInFrontHasItsSize) {
  const temp_dir dir;
  constexpr int64_t SIZE = LIBRARY_REACH + (1 << 20);
  // Deflated, since zeros shrink to roughly a thousandth. That keeps the archive small enough to
  // be read into a string and written again with the prefix.
  const std::string zip = large_zip(dir, "deflated", "seekable", SIZE, {100});
  // The library finds no zip64 end record where the locator says, and then misses the zip64 sizes.
  write_file(dir / "prefixed.zip", "other bytes first" + read_file(zip));
  const vfs_volume_ptr volume{vfs_mount((dir / "prefixed.zip").c_str(), nullptr)};
  ASSERT_TRUE(volume);
  os_file_stat status;
  ASSERT_EQ(vfs_stat(volume.get(), "/big", &status), 0) << vfs_get_errstr(volume.get());
  EXPECT_EQ(status.size, SIZE);
  // A right size is not enough: the mark shows that the data is found behind the prefix too.
  EXPECT_EQ(read_at(vfs_file_ptr{vfs_open2(volume.get(), "/big", PL_O_RDONLY, 0)}.get(), 100, 16), mark_of(100));
}
