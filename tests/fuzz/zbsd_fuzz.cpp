// A zbsd server's reply frames and listings, from the login to the recovery of a lost connection. The first part names
// the calls on the volume; a 'z' among them asks for LZ4, and a 'W' for a shadow copy.
//
// A reply is raw bytes, or else it is spelled out, so that a value can change without every length around it:
// `ok|len:32=2|data:raw=hi|`. The digit in `ok2|...` is the frame's version.
#include <cstdlib>
#include <set>

#include "fuzz/outside.h"
#include "fuzz/volume_calls.h"
#include "libpal/string/view.h"
#include "libzbsd/kinds.h"
#include "support/zbsd_wire.h"

namespace {

std::string attribute(std::string_view name, std::string_view type, std::string_view value) {
  const int64_t number = std::strtoll(std::string{value}.c_str(), nullptr, 0);
  if (type == "32") return wire::i32(name, static_cast<int32_t>(number));
  if (type == "64") return wire::i64(name, number);
  return type == "raw" ? wire::raw(name, value) : wire::str(name, value);
}

/// The first attribute of a name and type counts, so these can stand behind any reply for the fields that it leaves
/// out.
std::string blank_fields() {
  std::set<std::string> fields;
  for (unsigned number = 0; number <= UINT8_MAX; ++number) {
    const zbsd_kind* const kind = zbsd_kind_find(number);
    if (kind == nullptr) continue;
    for (const auto& [name, type] : kind->reply) {
      const char* const text_type = type == ATTRMSG_TYPE_RAW ? "raw" : "str";
      fields.insert(attribute(name,
                              type == ATTRMSG_TYPE_INT32   ? "32"
                              : type == ATTRMSG_TYPE_INT64 ? "64"
                                                           : text_type,
                              ""));
    }
  }
  return sv_join({fields.begin(), fields.end()}, "");
}

std::string render_reply(std::string_view part) {
  if (!sv_consume(part, "ok")) return std::string{part};
  const uint8_t version = sv_to_int<uint8_t>(sv_take_until(part, "|")).value_or(1);

  std::string fields;
  for (const std::string_view field : sv_tokens(part, "|")) {
    const sv_halves item = sv_cut(field, '=');
    const sv_halves label = sv_cut(item.before, ':');
    fields += attribute(label.before, label.after, item.after);
  }
  static const std::string blanks = blank_fields();
  return wire::frame(fields + blanks, version);
}

}  // namespace

void fuzz(const std::string& text) {
  g_render_part = render_reply;
  std::string url = "zbp://u:pw@127.0.0.1/C:/root?pack=";
  url += sv_contains(text, 'z') ? "lz4" : "none";
  if (sv_contains(text, 'W')) url += "&flags=vss";
  run_volume_calls(url, text);
}
