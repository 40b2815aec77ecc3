// The configuration driver for INI files.
#pragma once

#include "libconf/driver.h"

extern const conf_ops ini_conf;

inline const conf_ops* ini_conf_ops() { return &ini_conf; }
