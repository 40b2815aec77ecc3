#include "libpal/comm/list.h"

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"

namespace {

void join(list_node* first, list_node* second) {
  first->next = second;
  second->prev = first;
}

void insert_after(list_node* place, list_node* first, list_node* last) {
  join(last, place->next);
  join(place, first);
}

void move_all_after(list_node* place, list_head* from) {
  if (list_empty(from)) return;
  insert_after(place, from->next, from->prev);
  list_head_init(from);
}

void* record_unless_head(const list_head* head, list_node* node, size_t offset) {
  return node != head ? list_node_record(node, offset) : nullptr;
}

}  // namespace

void list_head_init(list_head* head) { join(head, head); }

bool list_empty(const list_head* head) { return head->next == head; }

void list_add(list_head* head, list_node* node) { insert_after(head, node, node); }

void list_add_tail(list_head* head, list_node* node) { insert_after(head->prev, node, node); }

void list_del(list_node* node) { join(node->prev, node->next); }

void list_del_init(list_node* node) {
  list_del(node);
  list_head_init(node);
}

void list_del_from(list_head* head, list_node* node) {
  PL_ASSERT(!list_empty(head), "!list_empty(h)");
  list_del(node);
}

void list_replace(list_node* old_node, list_node* new_node) {
  // In this order it also holds for the head of an empty list.
  join(new_node, old_node->next);
  join(old_node->prev, new_node);
}

void list_prepend_list(list_head* to, list_head* from) { move_all_after(to, from); }

void list_append_list(list_head* to, list_head* from) { move_all_after(to->prev, from); }

void* list_node_record(list_node* node, size_t offset) { return reinterpret_cast<char*>(node) - offset; }

list_node* list_record_node(void* record, size_t offset) {
  return reinterpret_cast<list_node*>(static_cast<char*>(record) + offset);
}

void* list_top(const list_head* head, size_t offset) { return record_unless_head(head, head->next, offset); }

void* list_tail(const list_head* head, size_t offset) { return record_unless_head(head, head->prev, offset); }

void* list_next(const list_head* head, void* record, size_t offset) {
  return record_unless_head(head, list_record_node(record, offset)->next, offset);
}

void* list_pop(list_head* head, size_t offset) {
  void* const record = list_top(head, offset);
  if (record != nullptr) list_del(head->next);
  return record;
}

const list_head* list_check(const list_head* head, const char* text) {
  const list_node* before = head;
  unsigned position = 0;
  for (; before->next->prev == before; before = before->next, ++position) {
    if (before->next == head) return head;
  }
  if (text == nullptr) return nullptr;
  PL_LOG(LOG2_ERR, "%s: prev corrupt in node %p (%u) of %p\n", text, before->next, position, head);
  pl_assert_stop();
}
