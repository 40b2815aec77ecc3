// What an FTP server's texts mean. Each routine takes any bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "libvfs/drivers/plain_entry.h"

enum class ftp_kind : uint8_t {
  plain,           ///< A file or a directory.
  self_or_parent,  ///< The listed directory or its parent, under whatever name the server gives it.
  other,           ///< A kind of the server's own, usually a symbolic link. It counts as a directory.
};

struct ftp_entry : plain_entry {
  ftp_kind kind;
};

/// Reads "fact=value;... name". Nothing for a line without a name or a type, or for a file without a valid size.
std::optional<ftp_entry> ftp_parse_facts(std::string_view line);

/// The port in "227 ... (h1,h2,h3,h4,p1,p2)".
std::optional<uint16_t> ftp_parse_pasv_port(std::string_view reply);

/// The number in "213 size".
std::optional<int64_t> ftp_parse_size(std::string_view reply);

/// The path in `257 "path" ...`, where a quote is written twice.
std::optional<std::string> ftp_parse_quoted_path(std::string_view reply);

/// Whether the lines of a reply to FEAT list the feature, whose name is compared without case.
bool ftp_lists_feature(std::span<const std::string> reply, std::string_view name);
