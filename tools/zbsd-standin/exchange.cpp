#include "zbsd-standin/exchange.h"

#include <algorithm>
#include <utility>

#include "libpal/basic/assert.h"
#include "libpal/basic/verr.h"

namespace {

template <typename T>
T* find_open(exchange& x, std::map<uint64_t, T>& open, uint64_t fd) {
  const auto found = open.find(fd);
  if (found != open.end()) return &found->second;
  x.fail(VERR_BAD_HANDLE);
  return nullptr;
}

}  // namespace

void exchange::answer(verrno code, const char* text, zbsd_values fields) {
  context& to = ctx();
  to.reply_kind = kind_;
  const zbsd_layout rest = layout_.subspan(ZBSD_OUTCOME_FIELDS);
  const bool built =
      pack_buf_init(&to.reply, ATTRMSG_TYPE_TABLE) == 0 &&
      zbsd_message_add(&to.reply, &to.codec, layout_.first(ZBSD_OUTCOME_FIELDS), {code, text}) == ZBSD_OK &&
      zbsd_message_add(&to.reply, &to.codec, rest.first(std::min(rest.size(), fields.size())), fields) == ZBSD_OK;
  if (built) return;
  PL_ASSERT(code == VERR_OK, "built");
  fail(VERR_FAILURE, "cannot pack the reply");
}

void exchange::succeed(zbsd_values fields) { answer(VERR_OK, "", fields); }

void exchange::fail(verrno code, const char* text, zbsd_values fields) {
  answer(code, text != nullptr ? text : verr2str(code), fields);
}

void exchange::fail_with_errno() {
  const int reason = errno;
  fail(os_verr_get(reason), os_strerror(reason));
}

void exchange::finish(long result) { result >= 0 ? succeed() : fail_with_errno(); }

open_file* exchange::file(uint64_t fd) { return find_open(*this, ctx().files, fd); }

open_dir* exchange::dir(uint64_t fd) { return find_open(*this, ctx().dirs, fd); }

bool exchange::may_write() {
  if (options().read_only) fail(VERR_WRITE_PROTECTED);
  return !options().read_only;
}

char* exchange::buffer(int64_t len) {
  if (len >= 0 && std::cmp_less_equal(len, MAX_DATA_SIZE)) return peer.scratch.get();
  fail(VERR_DATA_TOO_BIG);
  return nullptr;
}

const char* exchange::unpack(std::string_view packed, int64_t len) {
  char* const plain = buffer(len);
  if (plain == nullptr || zcomp_decompress(&ctx().codec, packed.data(), packed.size(), plain, len) == len) return plain;
  fail(VERR_BAD_ARGUMENT, "cannot unpack the data");
  return nullptr;
}
