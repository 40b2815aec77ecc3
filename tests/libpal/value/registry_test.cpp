/*
 * Checks three registries that find their entries by name: views that produce a text, callables
 * that take arguments, and variables that can be read and set. The views and callables share one
 * test, which builds its own registries. The variable tests start from a fixture with three
 * entries that differ in where a value lives: behind a pair of functions, in the entry itself, or
 * in an outside int reached by pointer. Texts and arrays that a registry allocates go through one
 * of two helpers, which copy them into standard types and free the original.
 */
#include "libpal/value/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libpal/memory/alloc.h"
#include "libpal/string/str_array.h"
#include "support/expect.h"
#include "support/process.h"

namespace {

// Takes ownership of the text. The returned string is built before the temporary owner frees it,
// and a null becomes a visible text because a std::string cannot be made from a null pointer.
std::string taken(char* text) { return text != nullptr ? os_text{text}.get() : "(null)"; }

std::vector<std::string> taken(str_array* array) {
  // Destroyed after the returned vector has been filled, so the strings are copied out before the
  // array is freed.
  const str_array_ptr owner{array};
  return {array->begin(), array->end()};
}

int refuse_to_set(const char* text, char* errbuf) {
  // The caller's buffer must hold DVAR_ERROR_SIZE bytes. The result -7 differs from the registry's
  // own -1 and -12, so a test can tell that the setter's answer is passed on unchanged.
  std::snprintf(errbuf, DVAR_ERROR_SIZE, "no %s", text);
  return -7;
}

int get_two_words(char* buf, size_t size) { return std::snprintf(buf, size, "a b") > 0 ? 0 : -1; }

class Variables : public testing::Test {
 protected:
  Variables() {
    // The order matters: names, values and listings are expected in the order of adding.
    for (dvar* const entry : {&mode, &held, &shared}) EXPECT_EQ(dvar_mgr_add(mgr.get(), entry), 0);
  }

  int elsewhere = 3;
  dvar mode{.name = "mode",
            .kind = DVAR_KIND_ENUM,
            .range = "a b|c",
            .desc = "M",
            .set_fn = refuse_to_set,
            .get_fn = get_two_words};
  dvar held{.name = "held", .range = "0-9", .desc = "H", .value = {.type = VALUE_TYPE_INT}};
  dvar shared{.name = "shared", .value = {.type = VALUE_TYPE_INT_REF, .value = {.int_ref = &elsewhere}}};
  // Declared after the entries and therefore destroyed before them, while the pointers it was
  // given are still valid.
  dvar_mgr_ptr mgr{dvar_mgr_new()};
};

}  // namespace

TEST(Registry, ShowsViewsAndCallsCallablesByName) {
  static constexpr rvar VIEW{.name = "info", .desc = "Facts", .fn = [] { return os_strdup("text"); }};
  const rvar_mgr_ptr views{rvar_mgr_new()};
  EXPECT_EQ(taken(rvar_mgr_dump(views.get())), "");
  EXPECT_EQ(rvar_mgr_add(views.get(), &VIEW), 0);
  EXPECT_EQ(taken(rvar_mgr_call(views.get(), "info")), "text");
  // Names are compared with their letter case, and an unknown one yields null instead of a text.
  EXPECT_EQ(rvar_mgr_call(views.get(), "INFO"), nullptr);
  EXPECT_EQ(taken(rvar_mgr_dump(views.get())), "show info -- Facts\n");

  static constexpr fvar CALLABLE{.name = "add", .desc = "Adds", .fn = [](void* base, int argc, char**) {
                                   return *static_cast<int*>(base) + argc;
                                 }};
  const fvar_mgr_ptr callables{fvar_mgr_new()};
  EXPECT_EQ(fvar_mgr_add(callables.get(), &CALLABLE), 0);
  int base = 40;
  EXPECT_EQ(fvar_mgr_call(callables.get(), "add", &base, 2, nullptr), 42);
  // A prefix of a registered name is no match, and -12 reports the unknown name.
  EXPECT_EQ(fvar_mgr_call(callables.get(), "ad", &base, 2, nullptr), -12);
  EXPECT_EQ(taken(fvar_mgr_dump(callables.get(), "call")), "call add -- Adds\n");

  static constexpr fvar EMPTY{.name = "empty"};
  // An entry without a function is refused, and the next check shows that nothing of it stays
  // behind.
  EXPECT_EQ(fvar_mgr_add(callables.get(), &EMPTY), -1);
  EXPECT_FALSE(fvar_mgr_exists(callables.get(), "empty"));
}

TEST_F(Variables, RefuseATakenNameAndOneThatCannotBeSet) {
  const output_capture log;
  dvar twin = held;
  // The reference is left null, so there is no int to store a value in and the entry cannot be
  // added.
  dvar dangling{.name = "dangling", .value = {.type = VALUE_TYPE_INT_REF}};
  EXPECT_EQ(dvar_mgr_add(mgr.get(), &twin), -1);
  EXPECT_EQ(dvar_mgr_add(mgr.get(), &dangling), -1);
  EXPECT_TRUE(contains(log.text(), "error: var=held already exists"));
  EXPECT_TRUE(contains(log.text(), "var=dangling set error"));
  // The address proves that the first entry was kept and not replaced by its twin.
  EXPECT_EQ(dvar_mgr_find(mgr.get(), "held"), &held);
  EXPECT_EQ(taken(dvar_mgr_names(mgr.get())), (std::vector<std::string>{"mode", "held", "shared"}));
}

TEST_F(Variables, AreSetThroughTheirFunctionOrTheirValue) {
  char error[DVAR_ERROR_SIZE];
  EXPECT_EQ(dvar_mgr_set(mgr.get(), "held", "5", error), 0);
  EXPECT_EQ(dvar_mgr_set(mgr.get(), "shared", "-8", error), 0);
  EXPECT_EQ(elsewhere, -8);
  EXPECT_EQ(dvar_mgr_set(mgr.get(), "mode", "c", error), -7);
  EXPECT_STREQ(error, "no c");
  EXPECT_EQ(dvar_mgr_set(mgr.get(), "other", "1", error), -12);
  EXPECT_STREQ(error, "The set variable 'other' does not exist");
  // The mode shows what its getter writes, since its setter refused the new value. A value with a
  // space is quoted, plain numbers are not.
  EXPECT_EQ(taken(dvar_mgr_dump_values(mgr.get())), "mode='a b'\nheld=5\nshared=-8\n");
}

TEST_F(Variables, OneWithoutAGetterSaysSo) {
  mode.get_fn = nullptr;
  char text[DVAR_VALUE_SIZE];
  EXPECT_EQ(dvar_mgr_get(&mode, text), -1);
  EXPECT_STREQ(text, "error: not support");
}

TEST_F(Variables, AreListedWithTheirRanges) {
  EXPECT_EQ(taken(dvar_mgr_dump(mgr.get())), "set mode [a b|c] -- M\nset held [0-9] -- H\nset shared [] -- \n");
  EXPECT_EQ(taken(dvar_mgr_get_range(mgr.get(), "mode")), (std::vector<std::string>{"a b", "c"}));
  EXPECT_EQ(dvar_mgr_get_range(mgr.get(), "other"), nullptr);
  // The bar between the choices becomes a slash here, and both int variables appear as quoted text
  // of type string.
  EXPECT_EQ(taken(dvar_mgr_json(mgr.get())),
            R"([{"desc":"M","name":"mode","value":"a b","type":"enum","range":"a b/c"},)"
            R"({"desc":"H","name":"held","value":"0","type":"string"},)"
            R"({"desc":"","name":"shared","value":"3","type":"string"} ])");
  EXPECT_EQ(taken(dvar_mgr_json(dvar_mgr_ptr{dvar_mgr_new()}.get())), "[]");
}
