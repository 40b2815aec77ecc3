#include "zbsd-standin/options.h"

#include <getopt.h>

#include <cstdio>
#include <string_view>

#include "libpal/string/version.h"
#include "libpal/string/view.h"

namespace {

constexpr char USAGE[] = R"(Usage: zbsd-standin --root DIR --port N --user U --password P [OPTION...]

Serves DIR to zbue on 127.0.0.1, for the demo, the tests and the benchmark. It must be started as root, and confines
itself to DIR. With port 0 it takes a free port; it prints the one that it listens on.

  --tls-cert FILE --tls-key FILE   serve zbps:// in place of zbp://
  --login password|key             the login that it asks for (password)
  --version V                      the version that it announces and keeps to (1.8.2)
  --platform linux|windows         the platform that it announces (linux)
  --read-only                      announce that, and refuse every change
  --max-failures N                 failed logins that lock an address for an hour; 0 for no lock (5)
)";

constexpr option known_options[] = {
    {"root", required_argument, nullptr, 'r'},         {"port", required_argument, nullptr, 'p'},
    {"user", required_argument, nullptr, 'u'},         {"password", required_argument, nullptr, 'w'},
    {"tls-cert", required_argument, nullptr, 'c'},     {"tls-key", required_argument, nullptr, 'k'},
    {"login", required_argument, nullptr, 'l'},        {"version", required_argument, nullptr, 'v'},
    {"platform", required_argument, nullptr, 's'},     {"read-only", no_argument, nullptr, 'o'},
    {"max-failures", required_argument, nullptr, 'f'}, {},
};

template <typename T>
bool take_number(std::string_view text, T* out) {
  const std::optional<T> number = sv_to_int<T>(text);
  *out = number.value_or(0);
  return number.has_value();
}

bool take_choice(std::string_view text, std::string_view off, std::string_view on, bool* out) {
  *out = text == on;
  return text == on || text == off;
}

bool take(standin_options& options, int letter, const char* value) {
  switch (letter) {
    case 'r': options.root = value; return true;
    case 'p': return take_number(value, &options.port);
    case 'u': options.user = value; return true;
    case 'w': options.password = value; return true;
    case 'c': options.tls_cert = value; return true;
    case 'k': options.tls_key = value; return true;
    case 'l': return take_choice(value, "password", "key", &options.key_login);
    case 'v': options.version = value; return true;
    case 's': return take_choice(value, "linux", "windows", &options.windows);
    case 'o': options.read_only = true; return true;
    case 'f': return take_number(value, &options.max_failures);
    default: return false;
  }
}

bool is_complete(const standin_options& options) {
  return options.root != nullptr && options.user != nullptr && options.password != nullptr &&
         (options.tls_cert == nullptr) == (options.tls_key == nullptr);
}

}  // namespace

bool standin_options::has(const char* since) const { return str_ver_cmp(version, since) >= 0; }

std::optional<standin_options> standin_parse_options(int argc, char** argv) {
  standin_options options;
  bool valid = true;
  for (int letter = 0; valid && (letter = getopt_long(argc, argv, "", known_options, nullptr)) != -1;) {
    valid = take(options, letter, optarg);
  }
  if (valid && optind == argc && is_complete(options)) return options;
  std::fputs(USAGE, stderr);
  return std::nullopt;
}
