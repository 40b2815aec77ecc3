#include "libpal/network/poller.h"

#include "libpal/basic/assert.h"
#include "libpal/network/poller_select.h"

namespace {

bool can_watch(const os_poller_object& object) {
  return PL_VERIFY(object.type != OS_POLLER_OBJECT_PROC, "object->type != OS_POLLER_OBJECT_PROC");
}

}  // namespace

os_poller* os_poller_init(void* priv) {
  os_poller* const poller = os_poller_select_init();
  if (PL_VERIFY(poller != nullptr, "poller")) poller->priv = priv;
  return poller;
}

void os_poller_exit(os_poller* poller) {
  if (!PL_VERIFY(poller != nullptr, "poller")) return;
  os_poller_kill(poller);
  if (poller->exit != nullptr) poller->exit(poller);
}

void* os_poller_priv(const os_poller* poller) {
  return PL_VERIFY(poller != nullptr, "poller") ? poller->priv : nullptr;
}

uint16_t os_poller_type(const os_poller* poller) { return PL_VERIFY(poller != nullptr, "poller") ? poller->type : 0; }

bool os_poller_support(const os_poller* poller, uint32_t events) {
  return PL_VERIFY(poller != nullptr, "poller") && (poller->support & events) == events;
}

void os_poller_attach(os_poller* poller) {
  if (PL_VERIFY(poller != nullptr, "poller") && poller->attach != nullptr) poller->attach(poller);
}

bool os_poller_insert(os_poller* poller, const os_poller_object* object, uint32_t events, void* user) {
  return PL_VERIFY(poller != nullptr && poller->insert != nullptr && object != nullptr,
                   "poller && poller->insert && object") &&
         can_watch(*object) && poller->insert(poller, object, events, user);
}

bool os_poller_modify(os_poller* poller, const os_poller_object* object, uint32_t events, void* user) {
  return PL_VERIFY(poller != nullptr && poller->modify != nullptr && object != nullptr,
                   "poller && poller->modify && object") &&
         can_watch(*object) && poller->modify(poller, object, events, user);
}

bool os_poller_remove(os_poller* poller, const os_poller_object* object) {
  return PL_VERIFY(poller != nullptr && poller->remove != nullptr && object != nullptr,
                   "poller && poller->remove && object") &&
         can_watch(*object) && poller->remove(poller, object);
}

int os_poller_wait(os_poller* poller, os_poller_func func, int timeout_ms) {
  if (!PL_VERIFY(poller != nullptr && poller->wait != nullptr && func != nullptr, "poller && poller->wait && func")) {
    return -1;
  }
  return poller->wait(poller, func, timeout_ms);
}

void os_poller_spak(os_poller* poller) {
  if (PL_VERIFY(poller != nullptr, "poller") && poller->spak != nullptr) poller->spak(poller);
}

void os_poller_kill(os_poller* poller) {
  if (PL_VERIFY(poller != nullptr, "poller") && poller->kill != nullptr) poller->kill(poller);
}
