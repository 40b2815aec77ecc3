/*
 * Gives drivers their shared path and URL checks. The first two report a refusal in the caller's
 * error record; a command record that carries no path just gives null.
 */
#include "libvfs/driver.h"

#include "libpal/string/path.h"
#include "libpal/string/url.h"
#include "libpal/string/view.h"

bool vfs_join_path(char (&out)[PL_MAX_PATH], const char* root, const char* path, verr_info* err) {
  if (path_join_verbatim(out, sizeof out, root, path)) return true;
  VERR_SET_CODE(err, VERR_NAME_TOO_LONG);
  return false;
}

bool vfs_url_is_local(const parsed_url& url, verr_info* err) {
  // A path of another machine is not one of this one.
  if (!url.valid || *url.host == '\0' || sv_iequals(url.host, "localhost")) return true;
  VERR_SET(err, VERR_BAD_ARGUMENT, "unsupported host [%s]", url_masked(url.host).c_str());
  return false;
}

const char* vfs_record_path(const vfs_record& record) {
  return std::visit(
      [](const auto& fields) -> const char* {
        // Decided at compile time for each record type, by whether it has a member called path.
        if constexpr (requires { fields.path; }) return fields.path;
        return nullptr;
      },
      record);
}
