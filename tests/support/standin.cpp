#include "support/standin.h"

#include <gtest/gtest.h>

#include "support/loopback.h"

standin_server::standin_server(const std::string& root, const std::vector<std::string>& options, bool tls)
    : port_(free_port()) {
  argv_ = {ZBUE_STANDIN, "--root", root, "--port", std::to_string(port_)};
  argv_.insert(argv_.end(), {"--user", USER, "--password", PASSWORD});
  argv_.insert(argv_.end(), options.begin(), options.end());
  if (tls) {
    certificate_.emplace();
    argv_.insert(argv_.end(), {"--tls-cert", certificate_->cert_file(), "--tls-key", certificate_->key_file()});
  }
  start();
}

std::string standin_server::url(uint16_t via) const {
  return std::string{certificate_ ? "zbps://" : "zbp://"} + USER + ':' + PASSWORD +
         "@127.0.0.1:" + std::to_string(via != 0 ? via : port_) + '/';
}

void standin_server::start() {
  process_ = std::make_unique<child_process>(argv_);
  // Returning only after this message lets the caller connect straight away.
  EXPECT_TRUE(process_->wait_for_output("listening on")) << process_->output();
}
