// The application record: who the program is, where it runs, and the hooks through which the framework calls it.
#pragma once

#include <atomic>
#include <cstdint>

/// The processor that this program was built for, with its identifier in binary records (0 when it has none).
struct pl_arch {
  const char* name;
  uint8_t id;
};

inline constexpr pl_arch PL_ARCH =
#if defined(__mips__)
    {"mips", 20};
#elif defined(__x86_64__)
    {"x64", 2};
#elif defined(__i386__)
    {"x86", 1};
#elif defined(__aarch64__)
    {"arm64", 10};
#elif defined(__arm__)
    {"armv4tl", 12};
#elif defined(__loongarch64)
    {"loongarch64", 25};
#elif defined(__loongarch__)
    {"loongarch32", 24};
#else
    {"unknown", 0};
#endif

inline constexpr const char* PL_OS_NAME = "linux";
inline constexpr uint8_t PL_OS_ID = 2;

/// Owns none of its texts. It is filled on the main thread before any other thread starts.
struct app_info {
  // Set by main. All but the notice are required.
  const char* app_name;
  const char* app_ver;
  const char* app_ver_date;
  const char* app_desc;
  const char* app_notice;

  /// Set by app_opt_init. It may hold passwords: mask it before it is logged.
  char cmdline[4096];

  // Set by pl_init.
  const char* os_name;
  const char* arch_name;
  uint64_t host_mac;
  uint64_t boot_time;  ///< Wall-clock seconds.
  uint64_t start_ms;   ///< On the monotonic clock.
  char domain_name[128];
  int64_t start_time;  ///< Wall-clock seconds.
  uint16_t app_id;     ///< 0 until the binary log has looked the name up.
  uint8_t os_id;
  uint8_t arch_id;

  // Set by main.
  uint32_t app_ver_num;       ///< One byte for each part of the version, the most significant first.
  const char* app_conf_file;  ///< A bare name; required unless the command line names a file.

  /// The application was asked to stop: the one record of it in the process, which what waits for a stop reads.
  std::atomic<bool> stop_flag;
  std::atomic<bool> pl_ready;  ///< pl_init has finished.

  // Hooks; each may be null.
  void (*shell_stdio_loop)(int);
  /// Runs the command text of the one-shot shell mode.
  void (*shell_connet_cmd)(const char* address, int port, const char* commands);
  int (*opt_get_proc)(int argc, char** argv);
  int (*conf_load_proc)(const char* path);
  /// Answers a text that the framework frees with os_free.
  char* (*conf_dump_proc)();
  void (*pre_init_proc)();
  /// A negative answer ends the process with status 1.
  int (*init_proc)();
  /// Runs inside the signal handler, on any thread: it must not wait for a lock that the interrupted code may hold.
  void (*user_stop_proc)(int signo);
  void (*lib_init_proc)();
  void (*lib_exit_proc)();
};

extern app_info g_app;
