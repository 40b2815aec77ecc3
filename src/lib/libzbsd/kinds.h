// The one table of request kinds: the attributes of each request, and the fields of its reply.
#pragma once

#include <cstddef>
#include <span>

#include "libpack/attr.h"
#include "libzbsd/protocol.h"

using zbsd_layout = std::span<const attrmsg_policy>;

/// Every reply starts with "errno" and "errno_str".
inline constexpr size_t ZBSD_OUTCOME_FIELDS = 2;
inline constexpr size_t ZBSD_MAX_FIELDS = 19;

struct zbsd_kind {
  zbsd_req_kind kind;
  zbsd_layout request;
  zbsd_layout reply;
};

/// Null for a number that is no kind.
const zbsd_kind* zbsd_kind_find(unsigned kind);
