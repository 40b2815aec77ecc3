// What the server says about its files. Every path is the server's own; a failure is in the volume's error record.
#pragma once

#include "libvfs/drivers/ftp/volume.h"
#include "libvfs/drivers/plain_entry.h"

/// Nothing when the server tells none; that is no failure.
std::optional<int64_t> ftp_size(ftp_session& session, const std::string& path);
std::optional<int64_t> ftp_size(ftp_volume& volume, const std::string& path);

/// The root is its own parent.
std::string ftp_parent_of(const std::string& path);

bool ftp_change_dir(ftp_session& session, const std::string& path, verr_info* err);

/// From MLST, or from the parent's listing when the server has only MLSD.
std::optional<plain_entry> ftp_describe(ftp_volume& volume, const std::string& path);

/// The whole directory, or nothing.
std::optional<std::vector<plain_entry>> ftp_list(ftp_volume& volume, const std::string& path);
