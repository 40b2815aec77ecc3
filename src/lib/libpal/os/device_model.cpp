// Finds the model of a device, by asking each source that might know it. Each answers an empty text when it does not.
#include <linux/hdreg.h>
#include <scsi/scsi.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <span>
#include <string>

#include "libpal/basic/log.h"
#include "libpal/basic/verr.h"
#include "libpal/os/text_file.h"
#include "libpal/os/volume.h"
#include "libpal/string/path.h"
#include "libpal/utils/check.h"

namespace {

/// A field that a device has padded with blanks or NULs.
std::string field_text(std::span<const unsigned char> field) {
  const std::string bytes{field.begin(), field.end()};
  return std::string{sv_trim(sv_cut(bytes, '\0').before)};
}

std::string_view between(std::string_view text, char open, char close) {
  return sv_cut(sv_cut(text, open).after, close).before;
}

std::string from_drive_identity(int fd) {
  hd_driveid identity{};
  const int result = ioctl(fd, HDIO_GET_IDENTITY, &identity);
  PL_LOG(LOG2_VERB, "HDIO_GET_IDENTITY ret=%d [%s]\n", result, os_strerror(result != 0 ? errno : 0));
  if (result != 0) return {};

  std::string model = field_text(identity.model);
  const std::string serial = field_text(identity.serial_no);
  if (!serial.empty() && str_check_charset(serial.c_str(), STR_CHARSET_LETTERS | STR_CHARSET_DIGITS)) {
    model += '|' + serial;
  }
  PL_LOG(LOG2_VERB, "tmp1=%s\n", model.c_str());
  return model;
}

std::string from_scsi_inquiry(int fd) {
  constexpr int OLDEST_DRIVER = 30000;
  constexpr unsigned TIMEOUT_MS = 20000;

  int version = 0;
  const int result = ioctl(fd, SG_GET_VERSION_NUM, &version);
  PL_LOG(LOG2_VERB, "SG_GET_VERSION_NUM ret=%d [%s]\n", result, os_strerror(result != 0 ? errno : 0));
  if (result != 0 || version < OLDEST_DRIVER) return {};

  struct {
    unsigned char head[8];
    unsigned char vendor[8];
    unsigned char product[16];
    unsigned char revision[4];
    unsigned char rest[60];
  } reply{};
  unsigned char command[] = {INQUIRY, 0, 0, 0, sizeof reply, 0};
  sg_io_hdr_t request{
      .interface_id = 'S',
      .dxfer_direction = SG_DXFER_FROM_DEV,
      .cmd_len = sizeof command,
      .dxfer_len = sizeof reply,
      .dxferp = &reply,
      .cmdp = command,
      .timeout = TIMEOUT_MS,
  };
  if (ioctl(fd, SG_IO, &request) != 0 || (request.info & SG_INFO_OK_MASK) != SG_INFO_OK) return {};

  const std::string vendor = field_text(reply.vendor);
  const std::string product = field_text(reply.product);
  PL_LOG(LOG2_VERB, "1: %s\n", vendor.c_str());
  PL_LOG(LOG2_VERB, "2: %s\n", product.c_str());
  PL_LOG(LOG2_VERB, "3: %s\n", field_text(reply.revision).c_str());
  return vendor + '-' + product;
}

std::string from_sysfs(const char* path) {
  PL_LOG(LOG2_VERB, "read_device_sysfs_file ==>\n");
  const std::string device = std::string{"/sys/block/"} + path_basename(path) + "/device/";
  const std::string model = first_line_of_file(device + "model");
  return model.empty() ? model : first_line_of_file(device + "vendor") + '-' + model;
}

/// A line reads: mtd2: 00040000 00010000 "name"
std::string from_flash_table(const char* path) {
  PL_LOG(LOG2_VERB, "/proc/mtd ==>\n");
  const sv_halves name = sv_cut(path, "mtdblock");
  if (!name.found) return {};
  const std::string number{name.after};
  PL_LOG(LOG2_VERB, "/dev/mtd dev_name=[%s]\n", number.c_str());

  const std::string table = text_of_file("/proc/mtd");
  if (table.empty()) PL_LOG(LOG2_VERB, "open /proc/mtd failed\n");
  return std::string{between(rest_of_line(table, "mtd" + number + ':'), '"', '"')};
}

/// The argument reads: mtdparts=chip:4m(first),-(second)
std::string from_kernel_command_line(const char* path) {
  PL_LOG(LOG2_VERB, "/proc/cmdline ==>\n");
  sv_halves name = sv_cut(path, "/mmcblk1p");
  if (!name.found) name = sv_cut(path, "/bml");
  const int index = sv_to_int<uint16_t>(name.after).value_or(0) - 1;
  if (index < 0) return {};
  PL_LOG(LOG2_VERB, "/proc/cmdline idx=[%d]\n", index);

  const std::string line = first_line_of_file("/proc/cmdline");
  if (line.empty()) {
    PL_LOG(LOG2_VERB, "open /proc/cmdline failed\n");
    return {};
  }
  PL_LOG(LOG2_VERB, "/proc/cmdline 1==>\n");
  const auto partitions = sv_split(sv_cut(sv_cut(line, "mtdparts=").after, ' ').before, ",");
  return std::string{index < std::ssize(partitions) ? between(partitions[index], '(', ')') : ""};
}

}  // namespace

int os_dev_get_model(int fd, char* model, size_t size, const char* path) {
  const std::string_view name = path;
  if (name != "/dev/mem" && name != "/dev/pmem" && name != "/dev/ram") {
    return os_dev_get_model_imp(fd, model, size, path);
  }
  sv_store_cut(model, size, "PhysicalMemory");
  return 0;
}

int os_dev_get_model_imp(int fd, char* model, size_t size, const char* path) {
  std::string found = from_drive_identity(fd);
  if (found.empty()) found = from_scsi_inquiry(fd);
  if (found.empty()) found = from_sysfs(path);
  if (found.empty()) found = from_flash_table(path);
  if (found.empty()) found = from_kernel_command_line(path);
  sv_store_cut(model, size, found);
  return 0;
}
