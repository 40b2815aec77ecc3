#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libpal/memory/alloc.h"
#include "libpal/string/mem_stream.h"
#include "libpal/string/str_array.h"
#include "libpal/string/str_buf.h"
#include "libpal/string/str_map.h"
#include "libpal/string/str_vector.h"
#include "libpal/string/tail_buf.h"

namespace {

using strings = std::vector<std::string>;

/// Walks to the closing null, as a consumer of an argument list does.
strings up_to_null(char** items) {
  strings result;
  while (*items != nullptr) result.emplace_back(*items++);
  return result;
}

}  // namespace

TEST(StrVector, SplitsUnderItsFlags) {
  const struct {
    uint32_t flags;
    strings expected;
  } cases[] = {
      {0, {"a", "", "A", "a"}},
      {STR_VECTOR_F_OWN | STR_VECTOR_F_SKIP_EMPTY, {"a", "A", "a"}},
      {STR_VECTOR_F_UNIQUE, {"a", "", "A"}},
      {STR_VECTOR_F_UNIQUE | STR_VECTOR_F_NOCASE, {"a", ""}},
  };
  for (const auto& [flags, expected] : cases) {
    scoped_str_vector vector{flags};
    ASSERT_EQ(str_split(std::string(15, ',').c_str(), ",", &vector), 0);
    ASSERT_EQ(str_split("a,,A;a", ",;", &vector), 0);
    EXPECT_EQ(up_to_null(vector.items), expected) << flags;
  }
}

TEST(StrVector, SplitsItsOwnItemALimitedTextAndAZzList) {
  scoped_str_vector vector{STR_VECTOR_F_OWN};
  str_split_n("a,b,c", ",", &vector, 2);
  EXPECT_EQ(up_to_null(vector.items), (strings{"a", "b,c"}));
  str_split(vector.items[1], ",", &vector);
  EXPECT_EQ(up_to_null(vector.items), (strings{"b", "c"}));
  str_vector_from_zz("ab\0cd\0ef\0", 6, &vector);
  EXPECT_EQ(up_to_null(vector.items), (strings{"ab", "cd"}));
}

TEST(StrVector, KeepsQuotedSeparators) {
  scoped_str_vector vector;
  str_split_esape("a;;echo 'b;c';", ";", "\"'", &vector);
  EXPECT_EQ(up_to_null(vector.items), (strings{"a", "", "echo 'b;c'"}));
  str_split_esape("a;", ";", "\"'", &vector);
  EXPECT_EQ(up_to_null(vector.items), (strings{"a", ""}));
  EXPECT_EQ(str_split_esape("a;'b", ";", "\"'", &vector), -1);
  EXPECT_EQ(vector.count, 0U);
}

TEST(StrVector, SortsAndRemoves) {
  const str_vector_ptr vector{str_vector_new(STR_VECTOR_F_OWN)};
  str_split("b,x,c,x,a", ",", vector.get());
  EXPECT_EQ(str_vector_remove(vector.get(), vector->items[1]), 0);
  EXPECT_EQ(str_vector_remove(vector.get(), "x"), -1);
  str_vector_sort(vector.get());
  EXPECT_EQ(up_to_null(vector->items), (strings{"a", "b", "c"}));
}

TEST(StrArray, GrowsFromNothingAndStaysTerminated) {
  const str_array_ptr array{str_array_new(0, STR_VECTOR_F_OWN)};
  for (size_t i = 0; i < 70; ++i) {
    ASSERT_EQ(up_to_null(array->items).size(), i);
    ASSERT_EQ(str_array_push(array.get(), i < 69 ? "same" : "last"), 0);
  }
  str_array_unique(array.get());
  EXPECT_EQ(up_to_null(array->items), (strings{"same", "last"}));
  EXPECT_EQ(up_to_null(str_array_ptr { str_array_split("a||b", "|") } -> items), (strings{"a", "", "b"}));
  EXPECT_EQ(str_array_new(UINT32_MAX, 0), nullptr);
}

TEST(StrMap, ReplacesTextsEvenByThemselves) {
  const str_map_ptr map{str_map_new(STR_MAP_F_KEY_COPY | STR_MAP_F_VAL_COPY)};
  str_map_set(map.get(), "k", "short");
  str_map_set(map.get(), str_map_key_at(map.get(), 0), "a longer text");
  str_map_set(map.get(), "k", str_map_get_text(map.get(), "k") + 2);
  str_map_add(map.get(), "k", "second");
  EXPECT_STREQ(str_map_get_text(map.get(), "k"), "longer text");
  EXPECT_EQ(str_map_del(map.get(), "k"), 0);
  EXPECT_STREQ(str_map_get_text(map.get(), "k"), "second");
  EXPECT_EQ(str_map_val_at(map.get(), 1), nullptr);
}

TEST(StrMap, KeepsOwnedPointersInKeyOrder) {
  const str_map_ptr map{str_map_new(STR_MAP_F_KEY_COPY | STR_MAP_F_VAL_FREE | STR_MAP_F_SORTED)};
  for (int i = 0; i < 80; ++i) {
    const std::string key = std::to_string(10 + i * 7 % 40);
    ASSERT_EQ(str_map_set(map.get(), key.c_str(), os_strdup(key.c_str())), 0);
  }
  str_map_set(map.get(), "25", str_map_get(map.get(), "25"));
  ASSERT_EQ(map->count, 40U);
  for (uint32_t row = 0; row < map->count; ++row) {
    const std::string key = std::to_string(10 + row);
    EXPECT_EQ(str_map_key_at(map.get(), row), key);
    EXPECT_EQ(str_map_get_text(map.get(), key.c_str()), key);
  }
  EXPECT_EQ(str_map_find(map.get(), "255"), -1);
}

TEST(StrBuf, ReplacesBeyondItsStorage) {
  const str_buf_ptr buf{str_buf_new()};
  const std::string filler(3000, 'x');
  str_buf_append_str(buf.get(), "a.b.");
  ASSERT_EQ(str_buf_replace(buf.get(), ".", filler.c_str()), 0);
  EXPECT_EQ(std::string(buf->data, buf->len), 'a' + filler + 'b' + filler);
}

TEST(TailBuf, DropsWholeOldLines) {
  const struct {
    const char *stored, *added, *expected;
  } cases[] = {
      {"aa\nbbbbbb\nc\n", "dd\n", "aa\nbbbbbb\nc\ndd\n"}, {"aa\nbbbbbb\nc\n", "ddd\n", "c\nddd\n"},
      {"aaa\nbbbbb\nc\n", "ddd\n", "bbbbb\nc\nddd\n"},    {"aa\nbbbbbb\nc\n", "longer than all\n", "aa\nbbbbbb\nc\n"},
      {"no line end", "more\n", "no line end"},
  };
  for (const auto& [stored, added, expected] : cases) {
    char storage[16];
    str_tail_buf tail;
    str_tail_buf_init(&tail, storage, sizeof storage);
    str_tail_buf_append(&tail, stored);
    str_tail_buf_append(&tail, added);
    EXPECT_STREQ(storage, expected);
    EXPECT_EQ(tail.used, std::string{expected}.size());
  }
}

TEST(MemStream, PipesAWriterIntoAReader) {
  const mem_reader_ptr reader{mem_reader_new("old", 3)};
  const mem_writer_ptr writer{mem_writer_new()};
  EXPECT_EQ(mem_writer_write(writer.get(), "0123456789", 10), 10);
  mem_reader_load(reader.get(), writer.get());
  for (const char* expected : {"0123", "4567", "89", ""}) {
    char chunk[4];
    EXPECT_EQ(std::string(chunk, mem_reader_read(reader.get(), chunk, sizeof chunk)), expected);
  }

  char* text = nullptr;
  mem_writer_write(writer.get(), "again", 5);
  mem_writer_detach(writer.get(), &text);
  EXPECT_STREQ(os_text{text}.get(), "again");
  mem_writer_detach(writer.get(), &text);
  EXPECT_EQ(text, nullptr);
}
