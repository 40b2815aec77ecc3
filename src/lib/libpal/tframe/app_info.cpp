#include "libpal/tframe/app_info.h"

constinit app_info g_app{};
