#include "libconf/conf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "libconf/ini/reader.h"
#include "libpal/string/bounded.h"
#include "libpal/tframe/pl_init.h"
#include "support/believed.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/mount.h"
#include "support/process.h"
#include "support/scoped.h"
#include "support/tmpfs.h"

namespace {

using strings = std::vector<std::string>;

const std::string BOM = "\xEF\xBB\xBF";

strings taken(str_vector* vector) {
  const str_vector_ptr owner{vector};
  return {vector->begin(), vector->end()};
}

class Conf : public testing::Test {
 protected:
  const library_up library;

  conf_handle* load(std::string_view text) {
    write_file(path, text);
    return reload();
  }

  conf_handle* reload() {
    conf_.reset(conf_load(path.c_str()));
    return conf_.get();
  }

  std::string saved() {
    EXPECT_EQ(conf_save(conf_.get()), 0);
    return read_file(path);
  }

  const temp_dir dir;
  std::string path = dir / "a.ini";

 private:
  conf_handle_ptr conf_;
};

}  // namespace

TEST_F(Conf, ReadsEveryFormOfValue) {
  const struct {
    const char *lines, *value;
  } cases[] = {
      {"  k = a b  ; note\r\n", "a b"},
      {"k=a=b#note", "a=b"},
      {"k = \" a;b \" x\n", " a;b "},
      {"k='a\"#'\n", "a\"#"},
      {"k=''\n", ""},
      {"k= ;note\n", ""},
      {"k='a\\ \n#b\\\nc'\n", "a#bc"},
      {"k=a\\", "a"},
      {"; C:\\dir\\\nk=1\n", "1"},
      {"a=b ; C:\\dir\\\nk=1\n", "1"},
      {"a='' # C:\\dir\\\nk=1\n", "1"},
      {"no sign\n=1\nk=1\nk=2\n", "2"},
      {"K=1\n[S]\nk=1\n", "absent"},
  };
  for (const auto& [lines, value] : cases) {
    const std::string text = BOM + "[ s ]\n" + lines;
    EXPECT_STREQ(conf_get_str(load(text), "s", "k", "absent"), value) << lines;
    const conf_handle_ptr from_text{conf_load_str(text.c_str(), CONF_DRIVER_INI)};
    EXPECT_STREQ(conf_get_str(from_text.get(), "s", "k", "absent"), value) << lines;
    EXPECT_EQ(conf_save(from_text.get()), -1);
  }
}

TEST_F(Conf, ReadsTypedValuesByPath) {
  conf_handle* const conf = load("[s]\nn=-12\nsize=2k\na:b=1\nhex=0x10\non=Yes\n");
  EXPECT_EQ(conf_get_path_int(conf, "s:n", 7), -12);
  EXPECT_EQ(conf_get_path_int(conf, "s\ta:b", 7), 1);
  EXPECT_EQ(conf_get_path_int(conf, "s", 7), 7);
  EXPECT_EQ(conf_get_path_size(conf, "s:size", 7), 2048U);
  EXPECT_EQ(conf_set_path(conf, "s", "1"), -1);
  EXPECT_STREQ(str_map_get_text(str_map_ptr{conf_get_section_map(conf, "s")}.get(), "size"), "2k");
  EXPECT_EQ(conf_file_get_path_int((dir / "none.ini").c_str(), "s:n", 7), 7);

  const std::optional<dictionary> entries = ini_reader_load(path.c_str());
  EXPECT_EQ(ini_reader_get_int(*entries, "s\thex", 7), 16);
  EXPECT_EQ(ini_reader_get_bool(*entries, "s\ton", 7), 1);
  EXPECT_EQ(ini_reader_get_bool(*entries, "s\toff", 7), 7);
}

TEST_F(Conf, RefusesWhatItCannotReadWhole) {
  const output_capture log;
  EXPECT_EQ(reload(), nullptr);
  EXPECT_NE(load("k=" + std::string(1020, 'x') + '\n'), nullptr);
  EXPECT_EQ(load("[s]\nk=" + std::string(1021, 'x') + '\n'), nullptr);
  EXPECT_TRUE(contains(log.text(), "input line too long in (2): " + path + '\n'));
  EXPECT_EQ(load("k=" + std::string(600, 'x') + "\\\n" + std::string(600, 'x') + '\n'), nullptr);
  for (const char* name : {"a.dat", "a.txt"}) {
    path = dir / name;
    EXPECT_EQ(load("[s]\nk=1\n"), nullptr) << name;
  }
  path = dir / "folder.ini";
  std::filesystem::create_directory(path);
  EXPECT_EQ(reload(), nullptr);
}

TEST_F(Conf, AnErrorNamesTheFileAndTheLineOnceUntilTheFileChanges) {
  const struct {
    std::string text, told;
  } cases[] = {
      {std::string{"[s]\nk=1\n\nk=a\0b\n", 16}, "NUL byte in (4): "},
      {"[s]\nk=1\\\n" + std::string(1020, 'x') + "\n", "input line too long in (3): "},
  };
  for (const auto& [text, told] : cases) {
    const output_capture log;
    EXPECT_EQ(load(text), nullptr);
    EXPECT_EQ(reload(), nullptr);
    const std::string logged = log.text();
    const size_t first = logged.find(told + path + '\n');
    EXPECT_NE(first, std::string::npos) << logged;
    EXPECT_EQ(logged.find(told, first + 1), std::string::npos) << logged;
  }
}

TEST_F(Conf, AFileThatAnotherUserCouldHaveWrittenIsPassedOverWithTheReason) {
  for (const file_belief& row : FILE_BELIEFS) {
    const char* const why = row.why;
    write_believed(path, "[s]\nk=1\n", row);
    const output_capture log;
    EXPECT_EQ(reload() != nullptr, why == nullptr) << row.mode;
    EXPECT_EQ(conf_file_get_path_int(path.c_str(), "s:k", 7), why == nullptr ? 1 : 7);
    if (why != nullptr) {
      EXPECT_EQ(conf_create_load(path.c_str()), nullptr);
      // Loaded three times, it is told of once.
      const std::string told = "[" + path + "] is not read: " + why + "\n";
      const std::string logged = log.text();
      EXPECT_NE(logged.find(told), std::string::npos) << logged;
      EXPECT_EQ(logged.find(told), logged.rfind(told)) << logged;
      EXPECT_FALSE(contains(logged, "cannot open"));
    }
  }
}

TEST_F(Conf, ALineThatDoesNotParseIsLoggedWithoutItsSecret) {
  const struct {
    const char *line, *logged;
  } cases[] = {
      {"pwd secretvalue", "pwd ***"},
      {"  Password:\tsecret value", "  Password:\t***"},
      {"ftp://u:secret@host", "ftp://u:***@host"},
      {"name value", "name value"},
      {"pwd", "pwd"},
  };
  for (const auto& [line, logged] : cases) {
    const output_capture log;
    load(str_format("[s]\n%s\n", line));
    EXPECT_TRUE(contains(log.text(), str_format("syntax error in (2):\n-> %s\n", logged))) << log.text();
    EXPECT_FALSE(contains(log.text(), "secret")) << line;
  }
}

TEST_F(Conf, ASaveKeepsCommentsOrderAndKeysBeforeTheFirstSection) {
  conf_handle* const conf = load("top = 1\n# about\n\n[log]\n; why\nlevel = info\n[b]\nx=1\n# end\n");
  conf_set_str(conf, "log", "level", "dbg");
  conf_set_int(conf, "new", "n", 5);
  conf_set_str(conf, "log", "file", "a;b");
  EXPECT_EQ(saved(),
            BOM + "top=1\n# about\n\n[log]\n; why\nlevel=dbg\nfile=\"a;b\"\n\n[b]\nx=1\n\n[new]\nn=5\n# end\n");

  load("# only keys\na=1\n");
  EXPECT_EQ(saved(), BOM + "# only keys\n\ta = 1\n");
}

TEST_F(Conf, WhateverIsAcceptedLoadsBackTheSame) {
  conf_handle* conf = load("");
  strings values = {" a ", "a;b", "#", "\"a\"", "'", "\"\"", "C:\\dir\\", "it's \"x\"", "", std::string(1000, 'x')};
  const size_t writable = values.size();
  std::mt19937 random{1};
  while (values.size() < 400) {
    std::string& value = values.emplace_back();
    for (size_t n = random() % 6; n > 0; --n) value += "a ;#\"'\\=[]\t\n"[random() % 12];
  }

  std::vector<bool> accepted;
  for (size_t i = 0; i < values.size(); ++i) {
    accepted.push_back(conf_set_str(conf, "s", std::to_string(i).c_str(), values[i].c_str()) == 0);
    EXPECT_TRUE(accepted.back() || i >= writable) << values[i];
  }
  saved();
  conf = reload();
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(conf_get_str(conf, "s", std::to_string(i).c_str(), "refused"), accepted[i] ? values[i] : "refused");
  }
  EXPECT_EQ(conf_set_str(conf, "s", "k", std::string(1021, 'x').c_str()), -1);
  EXPECT_EQ(conf_set_str(conf, "s", "a=b", "1"), -1);
  EXPECT_EQ(conf_set_str(conf, "a]b", "k", "1"), -1);
}

TEST_F(Conf, DamagedFilesLoadOrFailAndSurviveASave) {
  const output_capture quiet;
  for (uint32_t seed = 0; seed < 100; ++seed) {
    std::string text = random_bytes(120, seed);
    for (char& c : text) c = "ab[]=\n\n\n;\"'\\ \t\r\0"[static_cast<uint8_t>(c) % (seed % 10 == 0 ? 16 : 15)];
    conf_handle* const conf = load(text);
    if (conf == nullptr) continue;
    const strings sections = taken(conf_list_sections(conf));
    if (conf_save(conf) != 0) continue;
    ASSERT_EQ(taken(conf_list_sections(reload())), sections) << text;
  }
}

TEST_F(Conf, ASaveKeepsModeOwnerAndLink) {
  const std::string real = dir / "real";
  write_file(real, "");
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(chown(real.c_str(), 0, 34), 0);
  std::filesystem::create_symlink("real", path);
  conf_set_str(reload(), "s", "k", "1");
  saved();

  struct stat status {};
  ASSERT_EQ(stat(real.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & ALLPERMS, 0640U);
  EXPECT_EQ(status.st_gid, 34U);
  EXPECT_EQ(read_file(real), BOM + "[s]\nk=1\n\n");
}

TEST_F(Conf, OnAFullDiskASaveFailsAndLeavesTheOldFile) {
  const tmpfs_dir disk{"size=4k"};
  const std::string target = disk / "t.ini";
  write_file(target, "[s]\nk=old\n");
  write_file(path, "[s]\nk=new\n");
  EXPECT_EQ(conf_file_merge(target.c_str(), path.c_str()), -1);
  EXPECT_EQ(read_file(target), "[s]\nk=old\n");
  EXPECT_EQ(list_names(disk.path()), std::set<std::string>{"t.ini"});
}

TEST_F(Conf, AMergeCopiesOnlyKeysThatBothHold) {
  const std::string source = dir / "source.cfg";
  write_file(source, "[s]\na=new\nc=3\n[t]\na=1\n");
  write_file(path, "[s]\na=old\nb=2\n");
  EXPECT_EQ(conf_file_merge(path.c_str(), source.c_str()), 0);
  EXPECT_EQ(read_file(path), BOM + "[s]\na=new\nb=2\n\n");
}

TEST_F(Conf, RenamesAndDeletesExactlyOneSection) {
  conf_handle* const conf = load("[s/a]\nk=1\n[s/ab]\nk=2\n[conf]\n");
  EXPECT_EQ(conf_rename_section(conf, "s/a", "conf"), -1);
  EXPECT_EQ(conf_rename_section(conf, "none", "x"), -2);
  EXPECT_EQ(conf_rename_section(conf, "s/a", "s/z"), 0);
  EXPECT_EQ(taken(conf_list_sections_match(conf, "s/*")), (strings{"s/z", "s/ab"}));
  EXPECT_EQ(conf_get_int(conf, "s/z", "k", 0), 1);
  EXPECT_EQ(conf_del_section(conf, "s/a"), -1);
  EXPECT_EQ(conf_del_section(conf, "s/z"), 0);
  EXPECT_EQ(saved(), BOM + "[s/ab]\nk=2\n\n[conf]\n\n");
}

TEST_F(Conf, AListLeavesNoStaleNumbers) {
  conf_handle* const conf = load("[l]\n10=c\n0=a\nname=x\n2=b\n7=a\n");
  EXPECT_EQ(taken(conf_get_list(conf, "l")), (strings{"a", "b", "c"}));
  EXPECT_EQ(conf_list_remove(conf, "l", "a"), 0);
  EXPECT_EQ(conf_list_add(conf, "l", "d"), 0);
  EXPECT_EQ(taken(conf_get_list(conf, "l")), (strings{"b", "c", "d"}));
  EXPECT_EQ(taken(conf_list_keys(conf, "l")).size(), 4U);
  EXPECT_EQ(conf_list_clear(conf, "l"), 0);
  EXPECT_EQ(taken(conf_list_keys(conf, "l")), strings{"name"});
}
