// A balanced search tree. It has no lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libpal/basic/owner.h"
#include "libpal/utils/compare.h"

// Without a key flag or a comparator, keys are ordered as unsigned machine words.
inline constexpr uint32_t AVL_F_KEY_COPY = 0x1;       ///< Keys are texts, which the tree copies.
inline constexpr uint32_t AVL_F_KEY_TEXT = 0x2;       ///< Keys are texts that stay the caller's.
inline constexpr uint32_t AVL_F_VAL_COPY = 0x100;     ///< Values are texts, which the tree copies.
inline constexpr uint32_t AVL_F_VAL_FREE = 0x200;     ///< A value that is replaced or deleted goes to os_free.
inline constexpr uint32_t AVL_F_VAL_FREE_FN = 0x400;  ///< Such a value goes to `free_fn`.

struct avl_opts {
  uint32_t flags;
  pl_cmp_fn cmp;  ///< Receives two keys.
  const char* name;
  uint32_t slab_flags;
  uint32_t pool_flags;
  void (*free_fn)(void* value);
};

struct avl_node {
  const void* key;
  void* value;
  avl_node* left;
  avl_node* right;
  int32_t balance;  ///< The height on the right minus the height on the left.
};

struct avl;

/// `opts` may be null.
[[nodiscard]] avl* avl_new(const avl_opts* opts);
/// Releases the nodes and the tree's own copies, but not the values of AVL_F_VAL_FREE and AVL_F_VAL_FREE_FN.
void avl_free(avl* tree);
using avl_ptr = pl_owner<avl, avl_free>;

/// Whether a node was added. False when the key's node was updated, and also when out of memory, which changes nothing.
bool avl_set(avl* tree, const void* key, const void* value);
/// Null when the key is absent.
void* avl_get(const avl* tree, const void* key);
const avl_node* avl_get_node(const avl* tree, const void* key);
/// The node of the smallest key.
const avl_node* avl_first(const avl* tree);
bool avl_del(avl* tree, const void* key);
uint64_t avl_count(const avl* tree);

/// Whether the tree has nodes, and its balances and its count are right.
bool avl_check(const avl* tree);

inline constexpr size_t AVL_MAX_HEIGHT = 100;

/// Walks the keys in order, until `node` is null. A change of the tree spoils it.
struct avl_iter {
  const void* key;
  void* value;
  const avl_node* node;
  const avl_node* stack[AVL_MAX_HEIGHT];
  size_t depth;
  bool descending;
};

/// Both answer the iterator's `node`.
const avl_node* avl_iter_init(avl_iter* iter, const avl* tree, bool descending);
const avl_node* avl_iter_next(avl_iter* iter);
