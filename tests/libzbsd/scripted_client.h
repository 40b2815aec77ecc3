// A client that is connected to a scripted server.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libzbsd/connection.h"
#include "libzbsd/dir.h"
#include "libzbsd/file.h"
#include "libzbsd/path.h"
#include "support/scripted_zbsd.h"

using texts = std::vector<std::string>;

/// It has a file and a directory open, both with the descriptor 7, and the server has forgotten how that came about.
struct scripted_client {
  explicit scripted_client(const std::string& version = "1.8.2", const std::string& more_info = "",
                           const std::string& more_query = "")
      : server("ver=[" + version + "]\n" + more_info),
        owner(zbsd_cli_connect((server.url() + more_query).c_str(), &err)),
        cli(owner.get()),
        file(zbsd_cli_open2(cli, "/d/f", PL_O_RDWR, 0)),
        dir(zbsd_cli_opendir(cli, "/d")) {
    EXPECT_NE(dir, nullptr) << verr_info_msg(&err);
    requests_so_far = server.take_requests().size();
    // The measured size depends on how busy the machine is.
    cli->block_size = 0x10000;
  }

  scripted_zbsd server;
  verr_info err{};
  zbsd_cli_ptr owner;
  zbsd_cli* cli;
  zbsd_file* file;
  zbsd_dir* dir;
  size_t requests_so_far;
};
