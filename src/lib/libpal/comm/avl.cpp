#include "libpal/comm/avl.h"

#include <algorithm>
#include <optional>

#include "libpal/basic/assert.h"
#include "libpal/memory/alloc.h"
#include "libpal/memory/mem_mgr.h"

struct avl {
  uint32_t flags;
  pl_cmp_fn cmp;
  void (*free_fn)(void* value);
  mem_slab_ptr hslab;  ///< The nodes.
  mem_pool_ptr hpool;  ///< The copies of keys and values.
  avl_node* root;
  uint64_t count;

  bool has(uint32_t flag) const { return (flags & flag) != 0; }
};

namespace {

/// A side is also the sign that a heavier subtree there gives to the balance.
constexpr int LEFT = -1;
constexpr int RIGHT = 1;

template <typename Node>
auto& child(Node* node, int side) {
  // NOLINTNEXTLINE(clang-analyzer-core.uninitialized.UndefReturn): a node always has a child on its heavier side.
  return side == LEFT ? node->left : node->right;
}

/// The side of `node` on which `key` belongs, or 0 for the node's own key.
int side_for(const avl* tree, const void* key, const avl_node* node) {
  const int order = tree->cmp(key, node->key);
  if (order == 0) return 0;
  return order < 0 ? LEFT : RIGHT;
}

/// Lifts the child on `side` into the place of its parent.
void rotate(avl_node*& link, int side) {
  avl_node* const parent = link;
  avl_node* const lifted = child(parent, side);
  child(parent, side) = child(lifted, -side);
  child(lifted, -side) = parent;
  link = lifted;
}

/// Restores the balance of a subtree whose `side` has gained one level on the other.
void rebalance(avl_node*& link, int side) {
  avl_node* const node = link;
  if (node->balance != side) {
    node->balance += side;
    return;
  }
  avl_node* const heavy = child(node, side);
  if (heavy->balance != -side) {
    rotate(link, side);
    heavy->balance -= side;
    node->balance = -heavy->balance;
    return;
  }
  avl_node* const inner = child(heavy, -side);
  rotate(child(node, side), -side);
  rotate(link, side);
  node->balance = inner->balance == side ? -side : 0;
  heavy->balance = inner->balance == -side ? side : 0;
  inner->balance = 0;
}

/// After `side` has lost a level: answers whether the whole subtree has.
bool rebalance_shrunk(avl_node*& link, int side) {
  rebalance(link, -side);
  return link->balance == 0;
}

/// A key and a value in the form in which the tree keeps them.
struct entry {
  const void* key;
  void* value;
};

void release_key(avl* tree, const void* key) {
  if (tree->has(AVL_F_KEY_COPY)) mem_pool_free(tree->hpool.get(), const_cast<void*>(key));
}

void release_value(avl* tree, void* value) {
  if (tree->has(AVL_F_VAL_COPY)) {
    mem_pool_free(tree->hpool.get(), value);
  } else if (tree->has(AVL_F_VAL_FREE)) {
    os_free(value);
  } else if (tree->has(AVL_F_VAL_FREE_FN) && tree->free_fn != nullptr) {
    tree->free_fn(value);
  }
}

/// Makes the copies that the flags ask for.
std::optional<entry> make_entry(avl* tree, const void* key, const void* value) {
  entry made{.key = key, .value = const_cast<void*>(value)};
  if (tree->has(AVL_F_KEY_COPY)) {
    made.key = mem_pool_strdup(tree->hpool.get(), static_cast<const char*>(key));
    if (made.key == nullptr) return std::nullopt;
  }
  if (tree->has(AVL_F_VAL_COPY) && value != nullptr) {
    made.value = mem_pool_strdup(tree->hpool.get(), static_cast<const char*>(value));
    if (made.value == nullptr) {
      release_key(tree, made.key);
      return std::nullopt;
    }
  }
  return made;
}

avl_node* find(const avl* tree, const void* key) {
  avl_node* node = tree->root;
  while (node != nullptr) {
    const int side = side_for(tree, key, node);
    if (side == 0) break;
    node = child(node, side);
  }
  return node;
}

/// The caller's key and value may be the node's own, so the old ones are released last.
void update(avl* tree, avl_node* node, const void* key, const void* value) {
  const std::optional<entry> made = make_entry(tree, key, value);
  if (!made) return;
  release_key(tree, std::exchange(node->key, made->key));
  if (node->value != made->value) release_value(tree, std::exchange(node->value, made->value));
}

avl_node* mkNode(avl* tree, const void* key, const void* value) {
  void* const storage = mem_slab_malloc(tree->hslab.get());
  const std::optional<entry> made = storage != nullptr ? make_entry(tree, key, value) : std::nullopt;
  if (made) return new (storage) avl_node{.key = made->key, .value = made->value};
  mem_slab_free(tree->hslab.get(), storage);
  return nullptr;
}

/// Answers whether the subtree has grown by a level.
bool insert(const avl* tree, avl_node*& link, avl_node* node) {
  if (link == nullptr) {
    link = node;
    return true;
  }
  const int side = side_for(tree, node->key, link);
  if (!insert(tree, child(link, side), node)) return false;
  rebalance(link, side);
  return link->balance != 0;
}

/// Takes out the outermost node on `side`, and answers whether the subtree has lost a level.
bool unlink_outermost(avl_node*& link, int side, avl_node*& taken) {
  if (child(link, side) != nullptr) {
    return unlink_outermost(child(link, side), side, taken) && rebalance_shrunk(link, side);
  }
  taken = std::exchange(link, child(link, -side));
  return true;
}

/// Takes out `node`, which is in the subtree, and answers whether that has lost a level.
bool unlink_node(const avl* tree, avl_node*& link, avl_node* node) {
  if (const int side = side_for(tree, node->key, link); side != 0) {
    return unlink_node(tree, child(link, side), node) && rebalance_shrunk(link, side);
  }
  if (node->left == nullptr || node->right == nullptr) {
    link = node->left != nullptr ? node->left : node->right;
    return true;
  }
  const int heavy = node->balance > 0 ? RIGHT : LEFT;
  avl_node* heir = nullptr;
  const bool shrunk = unlink_outermost(child(node, heavy), -heavy, heir);
  *heir = {.key = heir->key, .value = heir->value, .left = node->left, .right = node->right, .balance = node->balance};
  link = heir;
  return shrunk && rebalance_shrunk(link, heavy);
}

/// The height of a subtree whose balances are right, else -1. Adds its nodes to `count`.
int checked_height(const avl_node* node, uint64_t& count) {
  if (node == nullptr) return 0;
  ++count;
  const int left = checked_height(node->left, count);
  const int right = checked_height(node->right, count);
  const bool sound = left >= 0 && right >= 0 && node->balance == right - left && std::abs(node->balance) <= 1;
  return sound ? 1 + std::max(left, right) : -1;
}

/// Goes to the first node of `subtree`, or to the next one that waits when that is empty.
const avl_node* advance(avl_iter* iter, const avl_node* subtree) {
  for (; subtree != nullptr; subtree = child(subtree, iter->descending ? RIGHT : LEFT)) {
    iter->stack[iter->depth++] = subtree;
  }
  const avl_node* const node = iter->depth > 0 ? iter->stack[--iter->depth] : nullptr;
  iter->key = node != nullptr ? node->key : nullptr;
  iter->value = node != nullptr ? node->value : nullptr;
  return iter->node = node;
}

pl_cmp_fn comparator_for(const avl_opts& opts) {
  if (opts.cmp != nullptr) return opts.cmp;
  const bool texts = (opts.flags & (AVL_F_KEY_COPY | AVL_F_KEY_TEXT)) != 0;
  return cmp_val_get_proc(texts ? VALUE_TYPE_STRING : VALUE_TYPE_POINTER, false);
}

}  // namespace

avl* avl_new(const avl_opts* opts) {
  const avl_opts chosen = opts != nullptr ? *opts : avl_opts{};
  os_object<avl> tree = os_make<avl>();
  if (!PL_VERIFY(tree != nullptr, "avl != NULL")) return nullptr;
  tree->flags = chosen.flags;
  tree->cmp = comparator_for(chosen);
  tree->free_fn = chosen.free_fn;

  tree->hslab.reset(mem_slab_mgr_init(chosen.slab_flags, chosen.name, sizeof(avl_node)));
  if (!PL_VERIFY(tree->hslab != nullptr, "avl->hslab != NULL")) return nullptr;
  tree->hpool.reset(mem_pool_mgr_init(chosen.pool_flags, chosen.name));
  if (!PL_VERIFY(tree->hpool != nullptr, "avl->hpool != NULL")) return nullptr;
  return tree.release();
}

void avl_free(avl* tree) { os_delete(tree); }

bool avl_set(avl* tree, const void* key, const void* value) {
  if (avl_node* const existing = find(tree, key)) {
    update(tree, existing, key, value);
    return false;
  }
  avl_node* const node = mkNode(tree, key, value);
  if (!PL_VERIFY(node != nullptr, "node != NULL")) return false;
  insert(tree, tree->root, node);
  ++tree->count;
  return true;
}

void* avl_get(const avl* tree, const void* key) {
  const avl_node* const node = find(tree, key);
  return node != nullptr ? node->value : nullptr;
}

const avl_node* avl_get_node(const avl* tree, const void* key) { return find(tree, key); }

const avl_node* avl_first(const avl* tree) {
  avl_iter iter;
  return avl_iter_init(&iter, tree, false);
}

bool avl_del(avl* tree, const void* key) {
  avl_node* const node = find(tree, key);
  if (node == nullptr) return false;
  unlink_node(tree, tree->root, node);
  --tree->count;
  release_key(tree, node->key);
  release_value(tree, node->value);
  mem_slab_free(tree->hslab.get(), node);
  return true;
}

uint64_t avl_count(const avl* tree) { return tree->count; }

bool avl_check(const avl* tree) {
  uint64_t count = 0;
  return checked_height(tree->root, count) > 0 && count == tree->count;
}

const avl_node* avl_iter_init(avl_iter* iter, const avl* tree, bool descending) {
  iter->depth = 0;
  iter->descending = descending;
  return advance(iter, tree->root);
}

const avl_node* avl_iter_next(avl_iter* iter) {
  return iter->node != nullptr ? advance(iter, child(iter->node, iter->descending ? LEFT : RIGHT)) : nullptr;
}
