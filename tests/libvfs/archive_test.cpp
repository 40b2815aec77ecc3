#include <gtest/gtest.h>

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
    std::string garbled = whole;
    garbled.replace(whole.size() / 2, 200, 200, '\xff');
    for (const std::string& damaged : {whole.substr(0, whole.size() / 2), garbled}) {
      write_file(dir_ / name, damaged);
      EXPECT_FALSE(unpack(dir_ / name).has_value()) << name;
      EXPECT_STRNE(err_.text, "") << name;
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
