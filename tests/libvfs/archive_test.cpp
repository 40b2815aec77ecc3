#include <gtest/gtest.h>
#include <physfs.h>

#include <algorithm>
#include <filesystem>

#include "libpal/string/url.h"
#include "libvfs/drivers/physfs/archive_driver.h"
#include "libvfs/path_commands.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/process.h"

namespace {

class Archive : public testing::Test {
 protected:
  void SetUp() override {
    for (int line = 0; line < 50000; ++line) text_ += std::to_string(line) + '\n';
    write_file(dir_ / "text", text_);
    ASSERT_EQ(run_shell("cd " + dir_.path() + " && zip -q a.ZIP text && 7z a a.7z text").status, 0);
  }

  /// The member's bytes; nothing when the mount, the open or a read fails, and then `err_` says why.
  std::optional<std::string> unpack(const std::string& url) {
    const vfs_volume_ptr volume{vfs_mount(url.c_str(), &err_)};
    if (!volume) return std::nullopt;
    const vfs_file_ptr file{vfs_open2(volume.get(), "/text", PL_O_RDONLY, 0)};
    std::string bytes(text_.size() + 1, '\0');
    const ssize_t got = file ? vfs_read(file.get(), bytes.data(), bytes.size(), 0) : -1;
    vfs_get_error(volume.get(), &err_);
    return got >= 0 ? std::optional{bytes.substr(0, got)} : std::nullopt;
  }

  temp_dir dir_;
  std::string text_;
  verr_info err_{};
};

bool is_physfs_text(std::string_view text) {
  for (int code = PHYSFS_ERR_OTHER_ERROR; code <= PHYSFS_ERR_APP_CALLBACK; ++code) {
    if (text == PHYSFS_getErrorByCode(static_cast<PHYSFS_ErrorCode>(code))) return true;
  }
  return false;
}

/// A format of the test's own: every archive holds one member, whose stream counts the seeks that reach it.
namespace counted {

const std::string MEMBER = "member";
const std::string BYTES = random_bytes(100000);
int seeks = 0;

PHYSFS_Io* open_stream(uint64_t position);

uint64_t& position_of(PHYSFS_Io* io) { return *static_cast<uint64_t*>(io->opaque); }

constexpr PHYSFS_Io STREAM{
    .read = [](PHYSFS_Io* io, void* buffer, PHYSFS_uint64 length) -> PHYSFS_sint64 {
      const size_t got = BYTES.copy(static_cast<char*>(buffer), length, std::min(position_of(io), BYTES.size()));
      position_of(io) += got;
      return static_cast<PHYSFS_sint64>(got);
    },
    .write = [](PHYSFS_Io*, const void*, PHYSFS_uint64) -> PHYSFS_sint64 { return -1; },
    .seek =
        [](PHYSFS_Io* io, PHYSFS_uint64 offset) {
          ++seeks;
          position_of(io) = offset;
          return 1;
        },
    .tell = [](PHYSFS_Io* io) { return static_cast<PHYSFS_sint64>(position_of(io)); },
    .length = [](PHYSFS_Io*) { return static_cast<PHYSFS_sint64>(BYTES.size()); },
    .duplicate = [](PHYSFS_Io* io) { return open_stream(position_of(io)); },
    .flush = [](PHYSFS_Io*) { return 1; },
    .destroy =
        [](PHYSFS_Io* io) {
          delete &position_of(io);
          delete io;
        },
};

PHYSFS_Io* open_stream(uint64_t position) {
  auto* const io = new PHYSFS_Io{STREAM};
  io->opaque = new uint64_t{position};
  return io;
}

PHYSFS_Io* refuse(void*, const char*) {
  PHYSFS_setErrorCode(PHYSFS_ERR_READ_ONLY);
  return nullptr;
}

constexpr PHYSFS_Archiver FORMAT{
    .info = {.extension = "counted", .description = "", .author = "", .url = ""},
    .openArchive = [](PHYSFS_Io* io, const char* name, int, int* claimed) -> void* {
      *claimed = std::string_view{name}.ends_with(".counted");
      return *claimed != 0 ? io : nullptr;
    },
    .enumerate = [](void*, const char* dir, PHYSFS_EnumerateCallback add, const char* shown,
                    void* data) { return *dir == '\0' ? add(data, shown, MEMBER.c_str()) : PHYSFS_ENUM_OK; },
    .openRead = [](void*, const char* name) { return name == MEMBER ? open_stream(0) : refuse(nullptr, name); },
    .openWrite = refuse,
    .openAppend = refuse,
    .remove = [](void*, const char*) { return static_cast<int>(refuse(nullptr, nullptr) != nullptr); },
    .mkdir = [](void*, const char*) { return static_cast<int>(refuse(nullptr, nullptr) != nullptr); },
    .stat =
        [](void*, const char* name, PHYSFS_Stat* out) {
          const bool is_member = name == MEMBER;
          if (!is_member && *name != '\0') PHYSFS_setErrorCode(PHYSFS_ERR_NOT_FOUND);
          *out = {.filesize = is_member ? std::ssize(BYTES) : 0,
                  .filetype = is_member ? PHYSFS_FILETYPE_REGULAR : PHYSFS_FILETYPE_DIRECTORY,
                  .readonly = 1};
          return static_cast<int>(is_member || *name == '\0');
        },
    .closeArchive = [](void* io) { static_cast<PHYSFS_Io*>(io)->destroy(static_cast<PHYSFS_Io*>(io)); },
};

}  // namespace counted

}  // namespace

TEST_F(Archive, AnExtensionClaimsOnlyALocalRegularFile) {
  libvfs_init();
  std::filesystem::create_directory(dir_ / "folder.zip");
  const struct {
    std::string url;
    bool claimed;
  } cases[] = {
      {dir_ / "a.ZIP", true},       {"file://" + (dir_ / "a.7z"), true},      {dir_ / "text?mount_fs=physfs", true},
      {dir_ / "folder.zip", false}, {"zbp://host" + (dir_ / "a.ZIP"), false}, {dir_ / "text", false},
  };
  for (const auto& [url, claimed] : cases) EXPECT_EQ(archive_driver.probe(url.c_str()) == 0, claimed) << url;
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
  url_mem_name_fmt(url, image.data(), image.size());
  EXPECT_EQ(unpack(url + std::string{"?mount_fs=physfs&ftype=7z"}), text_);
  EXPECT_FALSE(unpack("mem://nonsense?mount_fs=physfs"));
  EXPECT_EQ(err_.code, VERR_BAD_ARGUMENT);

  const vfs_volume_ptr first{vfs_mount((dir_ / "a.ZIP").c_str(), nullptr)};
  EXPECT_EQ(unpack(dir_ / "a.ZIP"), text_);
  os_file_stat status;
  EXPECT_EQ(vfs_stat(first.get(), "/text", &status), 0);
}

TEST_F(Archive, DamageIsAnErrorAndNeverShortData) {
  for (const std::string name : {"a.ZIP", "a.7z"}) {
    const std::string whole = read_file(dir_ / name);
    const auto garbled = [&](size_t at, size_t length) {
      return std::string{whole}.replace(at, length, length, '\xff');
    };
    const struct {
      std::string bytes;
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
        EXPECT_FALSE(got.has_value()) << name << " of " << bytes.size();
        EXPECT_TRUE(is_physfs_text(err_.text)) << name << " of " << bytes.size() << ": " << err_.text;
      }
    }
  }
}

TEST_F(Archive, AChangedByteInAZipFailsEveryReadOfTheEnd) {
  for (const std::string options : {"-0", "-0 -fz"}) {
    ASSERT_EQ(run_shell("cd " + dir_.path() + " && rm -f s.zip && zip -q " + options + " s.zip text").status, 0);
    ASSERT_EQ(unpack(dir_ / "s.zip"), text_) << options;
    std::string image = read_file(dir_ / "s.zip");
    image[1000] ^= 1;
    write_file(dir_ / "s.zip", image);

    // The kernel keeps what it has read, and asks through the next handle only for the rest.
    const vfs_volume_ptr volume{vfs_mount((dir_ / "s.zip").c_str(), nullptr)};
    const auto read_at = [&](int64_t offset, size_t size) {
      return vfs_read_raw(vfs_file_ptr{vfs_open(volume.get(), "/text", OS_FILE_READ)}.get(), image.data(), size,
                          offset);
    };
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
  EXPECT_EQ(vfs_open(volume.get(), "/to-d", OS_FILE_READ), nullptr);
}

TEST_F(Archive, AMemberThatCannotBeReachedIsListedAndFails) {
  ASSERT_EQ(run_shell("cd " + dir_.path() + " && echo >a:b && zip -q odd.zip a:b").status, 0);
  const vfs_volume_ptr volume{vfs_mount((dir_ / "odd.zip").c_str(), nullptr)};
  EXPECT_EQ(vfs_dir_is_empty(volume.get(), "/"), 0);
  EXPECT_EQ(vfs_open2(volume.get(), "/a:b", PL_O_RDONLY, 0), nullptr);
  EXPECT_STREQ(vfs_get_errstr(volume.get()), "filename is illegal or insecure");
}

TEST_F(Archive, ANameThatLeadsOutFailsTheListingAndIsNotPassedOverInSilence) {
  ASSERT_EQ(run_shell("cd " + dir_.path() + " && mkdir d && cd d && zip -q ../up.zip ../text").status, 0);
  const vfs_volume_ptr volume{vfs_mount((dir_ / "up.zip").c_str(), nullptr)};
  EXPECT_EQ(vfs_opendir(volume.get(), "/"), nullptr);
  EXPECT_EQ(vfs_get_errno(volume.get()), EIO);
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
  libvfs_init();
  ASSERT_NE(PHYSFS_registerArchiver(&counted::FORMAT), 0) << PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
  const temp_dir dir;
  write_file(dir / "a.counted", "");
  const vfs_volume_ptr volume{vfs_mount((dir / "a.counted").c_str(), nullptr)};
  ASSERT_TRUE(volume);
  const vfs_file_ptr file{vfs_open2(volume.get(), "/member", PL_O_RDONLY, 0)};
  ASSERT_TRUE(file) << vfs_get_errstr(volume.get());

  std::string bytes(counted::BYTES.size(), '\0');
  constexpr size_t BLOCK = 4096;
  for (size_t at = 0; at < bytes.size(); at += BLOCK) {
    const size_t length = std::min(BLOCK, bytes.size() - at);
    ASSERT_EQ(vfs_read_raw(file.get(), &bytes[at], length, static_cast<int64_t>(at)), static_cast<ssize_t>(length));
  }
  EXPECT_TRUE(bytes == counted::BYTES);
  EXPECT_EQ(counted::seeks, 0);

  EXPECT_EQ(vfs_read_raw(file.get(), bytes.data(), 10, 5), 10);
  EXPECT_EQ(bytes.substr(0, 10), counted::BYTES.substr(5, 10));
  EXPECT_EQ(counted::seeks, 1);
}
