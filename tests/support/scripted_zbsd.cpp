/*
 * Answers zbsd requests from a queue that the test fills, or with a usual success once the queue
 * is empty. For each connection, serve reads a request, has reply_to record it and choose the
 * answer, and sends that back. The mutex guards the queue and the records, which the test uses
 * while connections are being served.
 */
#include "support/scripted_zbsd.h"

#include <utility>

namespace {

/// A client takes what it wants from a reply, so one reply with every field serves all kinds.
std::string usual_reply(const std::string& info, int kind) {
  std::string fields = wire::i64("fd", 7) + wire::i32("os_type", 2) + wire::str("info", info) +
                       wire::raw("data", kind == wire::IOCTL2_KIND ? "0" : "");
  for (const char* name : {"lsblk", "fs_name", "vol_name"}) fields += wire::str(name, "");
  for (const char* name : {"len", "flags", "name_len", "type", "sector_bytes", "attrib_mode", "uid", "gid",
                           "time_access_ns", "time_write_ns", "time_create_ns"}) {
    fields += wire::i32(name, 0);
  }
  for (const char* name : {"len", "offset", "avail_bytes", "free_bytes", "total_bytes", "time_access", "time_write",
                           "time_create", "st_nlink", "st_dev", "st_rdev", "st_ino", "st_blksize", "st_blocks"}) {
    fields += wire::i64(name, 0);
  }
  return wire::ok(fields);
}

}  // namespace

scripted_zbsd::scripted_zbsd(std::string info) : info_(std::move(info)) {}

std::string scripted_zbsd::url(const std::string& path) const {
  return "zbp://u:pw@127.0.0.1:" + std::to_string(port()) + path + "?pack=none";
}

void scripted_zbsd::will_answer(const std::vector<std::string>& replies) {
  const std::lock_guard hold{mutex_};
  replies_.insert(replies_.end(), replies.begin(), replies.end());
}

std::vector<wire::request> scripted_zbsd::take_requests() {
  const std::lock_guard hold{mutex_};
  // The exchange leaves an empty list behind, so a request is handed out once, whether here or
  // through take_texts.
  return std::exchange(requests_, {});
}

std::vector<std::string> scripted_zbsd::take_texts() {
  std::vector<std::string> texts;
  for (const wire::request& request : take_requests()) texts.push_back(request.text());
  return texts;
}

std::string scripted_zbsd::reply_to(const wire::request& request) {
  const std::lock_guard hold{mutex_};
  // Recording comes before the reply is sent, so a client that has its answer can count on the
  // request being listed.
  requests_.push_back(request);
  // An exit request closes the connection without using up a queued reply.
  if (request.kind() == wire::EXIT_KIND) return HANG_UP;

  std::string reply = USUAL;
  if (!replies_.empty()) {
    reply = std::move(replies_.front());
    replies_.pop_front();
  }
  return reply == USUAL ? usual_reply(info_, request.kind()) : reply;
}

void scripted_zbsd::serve(int socket_fd) {
  for (std::string bytes; !(bytes = wire::receive(socket_fd)).empty();) {
    std::string reply = reply_to(wire::request{bytes});
    const bool hang_up = reply.ends_with(HANG_UP);
    // "abc<hang up>" sends "abc" and then closes; the mark alone sends no bytes before the close.
    if (hang_up) reply.resize(reply.size() - HANG_UP.size());
    if (!wire::send_all(socket_fd, reply) || hang_up) return;
  }
}
