#include "libpal/network/poller_select.h"

#include <sys/select.h>

#include <algorithm>
#include <span>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/time.h"

namespace {

constexpr size_t MAX_PASS_EVENTS = 512;
constexpr char WAKE_SPAK = 'p';
constexpr char WAKE_KILL = 'k';

struct registration {
  int fd;
  void* user;
  uint32_t events;
  uint32_t serial;  ///< Tells a socket from a later one with the same descriptor.
};

struct os_poller_select : os_poller {
  unique_socket wake_writer;
  unique_socket wake_reader;
  os_ptr<registration[]> list;  ///< Sorted by descriptor, with room for all that a set can hold.
  size_t count = 0;
  uint32_t next_serial = 0;

  std::span<registration> rows() const { return {list.get(), count}; }
  registration* place_of(int fd) const {
    return std::ranges::lower_bound(list.get(), end(), fd, {}, &registration::fd);
  }
  registration* end() const { return list.get() + count; }
  registration* find(int fd) const {
    registration* const row = place_of(fd);
    return row != end() && row->fd == fd ? row : nullptr;
  }
};

struct ready_sets {
  fd_set read;
  fd_set write;
};

enum class wake_news { none, woken, killed, broken };

struct ready_event {
  int fd;
  uint32_t serial;
  uint32_t events;
};

/// What one select has found.
struct pass {
  ready_event events[MAX_PASS_EVENTS];
  size_t count = 0;
  wake_news wake = wake_news::none;
};

os_poller_select& self_of(os_poller* poller) { return *static_cast<os_poller_select*>(poller); }

os_poller_object socket_object(os_socket sock) { return {OS_POLLER_OBJECT_SOCKET, sock}; }

bool os_poller_select_insert(os_poller* poller, const os_poller_object* object, uint32_t events, void* user) {
  os_poller_select& self = self_of(poller);
  const int fd = os_socket_fd(object->handle);
  if (fd < 0 || fd >= FD_SETSIZE) return false;
  if (!self.list) self.list = os_alloc_array<registration>(FD_SETSIZE);
  if (!PL_VERIFY(self.list != nullptr, "poller->list")) return false;

  registration* const row = self.place_of(fd);
  if (self.find(fd) == nullptr) {
    std::move_backward(row, self.end(), self.end() + 1);
    ++self.count;
    *row = {.fd = fd, .serial = self.next_serial++};
  }
  row->user = user;
  row->events = events;
  return true;
}

bool os_poller_select_remove(os_poller* poller, const os_poller_object* object) {
  os_poller_select& self = self_of(poller);
  if (registration* const row = self.find(os_socket_fd(object->handle))) {
    std::move(row + 1, self.end(), row);
    --self.count;
  }
  return true;
}

/// Makes the wake pair, in place of any earlier one.
bool os_poller_reset_pair(os_poller_select& self) {
  const os_poller_object old_reader = socket_object(self.wake_reader.get());
  os_poller_select_remove(&self, &old_reader);
  self.wake_writer.reset();
  self.wake_reader.reset();

  os_socket pair[2];
  if (!os_socket_pair(OS_SOCKET_TCP, pair)) {
    PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "os_socket_pair error: ");
    return false;
  }
  self.wake_writer.reset(pair[0]);
  self.wake_reader.reset(pair[1]);

  const os_poller_object reader = socket_object(pair[1]);
  if (os_poller_select_insert(&self, &reader, OS_POLLER_READ, nullptr)) return true;
  PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "os_poller_select_insert error: ");
  return false;
}

void send_wake_byte(os_poller* poller, char byte) {
  if (const os_socket writer = self_of(poller).wake_writer.get()) os_socket_send(writer, &byte, 1);
}

wake_news take_wake_byte(const os_poller_select& self) {
  char byte = 0;
  const ssize_t count = os_socket_recv(self.wake_reader.get(), &byte, 1);
  if (count == 1) return byte == WAKE_KILL ? wake_news::killed : wake_news::woken;
  PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "recv ret=%zd error: ", count);
  return wake_news::broken;
}

int select_ready(const os_poller_select& self, ready_sets& sets, int timeout_ms) {
  int fd_limit = 0;
  for (const registration& row : self.rows()) {
    if ((row.events & OS_POLLER_READ) != 0) FD_SET(row.fd, &sets.read);
    if ((row.events & OS_POLLER_WRITE) != 0) FD_SET(row.fd, &sets.write);
    fd_limit = row.fd + 1;
  }
  timeval limit{.tv_sec = timeout_ms / 1000, .tv_usec = timeout_ms % 1000 * 1000};
  const int count = select(fd_limit, &sets.read, &sets.write, nullptr, timeout_ms >= 0 ? &limit : nullptr);
  return count < 0 && errno == EINTR ? 0 : count;
}

uint32_t events_of(int fd, const ready_sets& sets) {
  return (FD_ISSET(fd, &sets.read) ? OS_POLLER_READ : 0) | (FD_ISSET(fd, &sets.write) ? OS_POLLER_WRITE : 0) |
         (os_socket_take_error(os_socket_from_fd(fd)) > 0 ? OS_POLLER_ERROR : 0);
}

void gather(const os_poller_select& self, const ready_sets& sets, pass& found) {
  for (const registration& row : self.rows()) {
    if (row.fd == os_socket_fd(self.wake_reader.get())) {
      if (FD_ISSET(row.fd, &sets.read)) found.wake = take_wake_byte(self);
      if (found.wake == wake_news::killed || found.wake == wake_news::broken) return;
    } else if (const uint32_t events = events_of(row.fd, sets)) {
      // The rest stay ready for the next wait.
      if (!PL_VERIFY(found.count < MAX_PASS_EVENTS, "eventn < pl_arrayn(poller_events)")) return;
      found.events[found.count++] = {row.fd, row.serial, events};
    }
  }
}

int dispatch(os_poller_select& self, const pass& found, os_poller_func func) {
  int dispatched = 0;
  for (const ready_event& event : std::span{found.events, found.count}) {
    // An earlier callback may have removed the object, and freed what its word points to.
    const registration* const row = self.find(event.fd);
    if (row == nullptr || row->serial != event.serial) continue;

    void* const user = row->user;
    const os_poller_object object = socket_object(os_socket_from_fd(event.fd));
    if ((row->events & OS_POLLER_ONESHOT) != 0) os_poller_select_remove(&self, &object);
    func(&self, &object, event.events, user);
    ++dispatched;
  }
  return dispatched;
}

int os_poller_select_wait(os_poller* poller, os_poller_func func, int timeout_ms) {
  os_poller_select& self = self_of(poller);
  for (const os_deadline deadline{timeout_ms}; !deadline.expired();) {
    ready_sets sets{};
    if (const int ready = select_ready(self, sets, deadline.remaining_ms()); ready <= 0) return ready;

    pass found;
    gather(self, sets, found);
    if (found.wake == wake_news::broken && os_poller_reset_pair(self)) return 0;

    const int dispatched = dispatch(self, found, func);
    if (found.wake == wake_news::killed || found.wake == wake_news::broken) return -1;
    if (dispatched != 0 || found.wake == wake_news::woken) return dispatched;
  }
  return 0;
}

constexpr os_poller SELECT_BACKEND{
    .type = OS_POLLER_TYPE_SELECT,
    .support = OS_POLLER_READ | OS_POLLER_WRITE | OS_POLLER_ONESHOT,
    .exit = [](os_poller* poller) { os_delete(&self_of(poller)); },
    .kill = [](os_poller* poller) { send_wake_byte(poller, WAKE_KILL); },
    .spak = [](os_poller* poller) { send_wake_byte(poller, WAKE_SPAK); },
    .wait = os_poller_select_wait,
    .insert = os_poller_select_insert,
    .remove = os_poller_select_remove,
    .modify = os_poller_select_insert,
};

}  // namespace

os_poller* os_poller_select_init() {
  os_object<os_poller_select> self = os_make<os_poller_select>(os_poller_select{SELECT_BACKEND});
  return self && os_poller_reset_pair(*self) ? self.release() : nullptr;
}
