// The command line.
#pragma once

#include "libpal/basic/limits.h"

struct app_mount_record {
  char url[PL_MAX_URL];  ///< The target, with the other mount options as query keys; empty when there is none.
  bool daemon;
};

extern app_mount_record app_mount_rec;

/// Fills app_mount_rec and g_app_opt, and answers 0. An option that is wrong, or only prints, ends the process.
int app_opt_get(int argc, char** argv);
