/*
 * Turns argv into app_mount_rec and g_app_opt. app_opt_get clears the record, hands each option to
 * take_option, and masks the arguments that may hold secrets once the loop is done. The target,
 * the mount directory and the extra query values share one url buffer of fixed size, so an
 * addition that does not fit ends the process through require_room. Settings for the rest of the
 * program go to g_app_opt.
 */
#include "zbue/options.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "libpal/basic/log.h"
#include "libpal/basic/verr.h"
#include "libpal/memory/alloc.h"
#include "libpal/string/url.h"
#include "libpal/string/url_query.h"
#include "libpal/tframe/app.h"
#include "libzbcli/session.h"

app_mount_record app_mount_rec;

namespace {

// A colon marks a letter that takes a text; for the others optarg is null. The letters in
// may_hold_secret need the colon, since app_opt_get masks their optarg.
constexpr const char* OPTIONS = "u:m:r:i:dc:o:l:e:s:pqvh";

constexpr const char* USAGE =
    "Usage: zbue [opt] [arguments] ...\n"
    "\t-u [url] Specify 'url' to mount\n"
    "\t-m [MountPoint] Can be /mnt/test \n"
    "\t-r [\"debug=1&...\"] set url query val\n"
    "\t   options=rw,allow_other,allow_root,noexec\n"
    "\t-d Run as a daemon\n"
    "\t-c [config_file]  set config file\n"
    "\t-p dump current config\n"
    "\t-s [list|key=val] Set configuration options\n"
    "\t-e [\"cmd;...\"] execute string 'cmd'\n"
    "\t-v show version\n"
    "\t-q Do not display the startup banner and copyright message\n"
    "\t-o [log_file]     set output log file\n"
    "\t-l [log_level]    set log level: verb, dbg, info, warn, err\n"
    "\t-h display this help\n";

[[noreturn]] void exit_with_usage(int status) {
  app_baner();
  // Empties the buffer of stdout first, so that its text comes ahead of the usage when both
  // streams share a terminal.
  std::fflush(stdout);
  std::fputs(USAGE, stderr);
  std::exit(status);
}

// The field owns its text: after "-l info -l warn" the first copy is freed and "warn" stays.
// Without a copy, -e would lose its secrets to the masking of argv. Whatever the field held before
// must be null or fit for os_free.
void set_text(char*& field, const char* text) {
  os_free(field);
  field = os_strdup(text);
}

void set_target(const char* text) {
  verr_info err{};
  if (url_conf_2_real(text, app_mount_rec.url, &err) < 0) {
    PL_LOG(LOG2_CRIT, "url_conf_2_real [%s] error: %s\n", url_masked(text).c_str(), verr_info_msg(&err));
  }
}

/// Takes the answer of a change to the URL. Mounting without that change could mean another place, or other rights.
void require_room(int result, char option) {
  if (result == 0) return;
  PL_LOG(LOG2_ERR, "the url has no room for option -%c\n", option);
  std::exit(EXIT_FAILURE);
}

// "-m /mnt/test" sets the key fuse_mount_point to that path; an empty text leaves the url as it
// is.
void set_mount_dir(const char* dir) {
  if (*dir != '\0') require_room(url_set_query_val(app_mount_rec.url, "fuse_mount_point", dir), 'm');
}

void take_option(int option, const char* text) {
  switch (option) {
    case 'u': set_target(text); break;
    case 'm': set_mount_dir(text); break;
    case 'r': require_room(url_add_query(app_mount_rec.url, text), 'r'); break;
    case 'd':
      app_mount_rec.daemon = true;
      g_app_opt.log_banner = true;
      g_app_opt.log_cmdline = false;
      break;
    case 'c': set_text(g_app_opt.conf_file, text); break;
    case 'o': set_text(g_app_opt.log_file, text); break;
    case 'l': set_text(g_app_opt.log_level, text); break;
    case 'e': set_text(g_app_opt.shell_cmd, text); break;
    case 's': os_opt_kv_get(g_app_opt.os_opt, text); break;
    case 'p': g_app_opt.conf_dump = true; break;
    case 'q': g_app_opt.quiet = true; break;
    case 'v': std::puts(g_app.app_ver); std::exit(EXIT_SUCCESS);
    case 'h': exit_with_usage(EXIT_SUCCESS);
    // getopt answers '?' for an unknown letter or a missing text, which ends up here.
    default: exit_with_usage(EXIT_FAILURE);
  }
}

/// Whether the option's text may hold a URL with a password, or a secret query value.
bool may_hold_secret(int option) { return option == 'u' || option == 'r' || option == 'e'; }

}  // namespace

int app_opt_get(int argc, char** argv) {
  app_mount_rec = {};
  // Any user may read a process's arguments for as long as it runs. What is read from them has been copied by now.
  std::vector<char*> secret_holders;
  for (int option = 0; (option = getopt(argc, argv, OPTIONS)) != -1;) {
    take_option(option, optarg);
    if (may_hold_secret(option)) secret_holders.push_back(optarg);
  }
  for (char* const text : secret_holders) url_mask_in_place(text);

  // Set after the loop, so that the key goes into the url as all options left it, wherever -d
  // stood.
  if (app_mount_rec.daemon) require_room(url_set_query_val(app_mount_rec.url, "run_daemon", "1"), 'd');
  PL_LOG(LOG2_VERB, "cmd=[%s]\n", url_masked(app_mount_rec.url).c_str());
  g_app_opt.chdir_exe = false;
  return 0;
}
