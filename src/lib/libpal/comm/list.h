// A circular, doubly linked list whose links live inside the listed records. It has no lock.
#pragma once

#include <cstddef>

struct list_node {
  list_node* next;
  list_node* prev;
};

/// The one node of a ring that is part of no record.
using list_head = list_node;

void list_head_init(list_head* head);
bool list_empty(const list_head* head);

/// At the front and at the back; each also goes by a second name.
void list_add(list_head* head, list_node* node);
void list_add_tail(list_head* head, list_node* node);
inline constexpr auto& list_push_front = list_add;
inline constexpr auto& list_push_back = list_add_tail;

/// Leaves the node's own links as they were.
void list_del(list_node* node);
void list_del_init(list_node* node);
/// The list must not be empty.
void list_del_from(list_head* head, list_node* node);
void list_replace(list_node* old_node, list_node* new_node);

/// Each moves all nodes of `from`, and leaves it empty.
void list_prepend_list(list_head* to, list_head* from);
void list_append_list(list_head* to, list_head* from);

// `offset` is that of the node inside its record. Where there is no record, the answer is null.

void* list_node_record(list_node* node, size_t offset);
list_node* list_record_node(void* record, size_t offset);
void* list_top(const list_head* head, size_t offset);
void* list_tail(const list_head* head, size_t offset);
void* list_next(const list_head* head, void* record, size_t offset);
void* list_pop(list_head* head, size_t offset);

/// Answers `head` when every backward link is right. Otherwise it logs `text` and stops the process, or, without a
/// text, answers null.
const list_head* list_check(const list_head* head, const char* text);
