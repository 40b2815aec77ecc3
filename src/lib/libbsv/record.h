// The record types, and the log records. A record has the byte order of its type, on every host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libbsv/schema.h"

inline constexpr uint16_t BSV_TYPE_LOG_LE = 1;
inline constexpr uint16_t BSV_TYPE_LOG_BE = 2;
inline constexpr uint16_t BSV_TYPE_KLOG_LE = 3;
inline constexpr uint16_t BSV_TYPE_SESSION_LE = 5;
inline constexpr uint16_t BSV_TYPE_SESSION_BE = 6;

inline constexpr const char* BSV_LOG_SCHEMA =
    "sec-u64,usec-u32,pid-u32,tid-u32,level-u8,tag|tid_name|file|line|func|msg-str";
inline constexpr const char* BSV_KLOG_SCHEMA =
    "sec-u64,usec-u32,pid-u32,tid-u32,cpu_num-u16,irql-u8,level-u8,tag|tid_name|file|line|func|msg-str";
inline constexpr const char* BSV_SESSION_SCHEMA =
    "sid-u64,bid-u64,stime-u64,ver_id-u32,app_id-u16,os_id-u8,arch_id-u8,type_id-u16,hostname|data-str";

/// An unknown type is logged, and gives null or 0.
[[nodiscard]] bsv_value* bsv_type_open_value(int type);
/// 1 for a big-endian type, 0 for a little-endian one.
int bsv_type_get_os_endian(int type);

/// Holds a log record of either kind.
inline constexpr size_t BSV_RECORD_BUFFER_SIZE = 1473;

/// Fills `record` for the calling thread at this moment, as BSV_TYPE_LOG_BE or BSV_TYPE_KLOG_LE, and answers its
/// length. Long texts are cut, and a null one is empty.
int bsv_log_pack(uint8_t* record, int level, const char* tag, const char* file, int line, const char* func,
                 const char* message);
int bsv_klog_pack(uint8_t* record, int level, const char* tag, const char* file, int line, const char* func,
                  const char* message);
/// Cuts the message of a record that bsv_log_pack made, as packing cuts a long one, until the record takes at most
/// `max_len` bytes. Answers its length, or -1 when the texts before the message leave no room for its end.
int bsv_log_cut(uint8_t* record, size_t len, size_t max_len);

/// The texts point into the record.
struct bsv_log {
  uint64_t sec;
  uint32_t usec;
  uint32_t pid;
  uint32_t tid;
  uint8_t level;
  const char* tag;
  const char* tid_name;
  const char* file;
  const char* line;
  const char* func;
  const char* msg;
};

/// The numbers are in the host's byte order.
struct bsv_klog : bsv_log {
  uint16_t cpu_num;
  uint8_t irql;
};

/// Both answer 0, or -1 for a record that ends too soon.
int bsv_log_unpack(const void* record, size_t len, const bsv_value* schema, bsv_log* out);
int bsv_klog_unpack(const void* record, size_t len, const bsv_value* schema, bsv_klog* out);
