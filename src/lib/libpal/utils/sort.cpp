#include "libpal/utils/sort.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "libpal/basic/log.h"

namespace {

/// Shorter ranges are left to insertion sort.
constexpr size_t MIN_PARTITION = 10;
/// Timsort extends shorter runs to between half of this and this.
constexpr size_t MAX_MIN_RUN = 32;
constexpr size_t SIZE_BITS = sizeof(size_t) * CHAR_BIT;

/// A range of elements, which are only ever compared and swapped, so that no sort needs scratch memory.
class elements {
 public:
  elements() = default;
  elements(void* base, size_t n, size_t size, pl_cmp_r_fn cmp, void* arg)
      : base_(static_cast<char*>(base)), count_(n), size_(size), cmp_(cmp), arg_(arg) {}

  size_t count() const { return count_; }
  elements slice(size_t from, size_t to) const { return {at(from), to - from, size_, cmp_, arg_}; }

  int compare(size_t a, size_t b) const { return cmp_(at(a), at(b), arg_); }
  bool less(size_t a, size_t b) const { return compare(a, b) < 0; }

  /// Exchanges `n` elements from `a` on with those from `b` on.
  void swap(size_t a, size_t b, size_t n = 1) const {
    if (a != b) std::swap_ranges(at(a), at(a + n), at(b));
  }
  void rotate(size_t from, size_t middle, size_t to) const { std::rotate(at(from), at(middle), at(to)); }

 private:
  char* at(size_t index) const { return base_ + index * size_; }

  char* base_;
  size_t count_;
  size_t size_;
  pl_cmp_r_fn cmp_;
  void* arg_;
};

void insertion_sort(const elements& e) {
  for (size_t next = 1; next < e.count(); ++next) {
    for (size_t i = next; i > 0 && e.compare(i - 1, i) > 0; --i) e.swap(i - 1, i);
  }
}

/// Moves the median of three elements to the last place, and answers that place.
size_t place_pivot(const elements& e) {
  const size_t last = e.count() - 1;
  size_t low = 1;
  size_t high = e.count() / 2;
  if (e.less(high, low)) std::swap(low, high);
  if (e.less(last, low)) {
    e.swap(low, last);
  } else if (e.less(high, last)) {
    e.swap(high, last);
  }
  return last;
}

/// What a partition leaves to be sorted.
struct remainders {
  remainders(const elements& a, const elements& b) : shorter(a), longer(b) {
    if (a.count() > b.count()) std::swap(shorter, longer);
  }

  elements shorter;
  elements longer;
};

remainders partition_three_ways(const elements& e) {
  const size_t pivot = place_pivot(e);
  // Elements equal to the pivot gather below `equal_left` and from `equal_right` on.
  size_t equal_left = 0;
  size_t equal_right = pivot;
  size_t left = 0;
  size_t right = pivot;
  while (left < right) {
    for (int order = 0; left < right && (order = e.compare(left, pivot)) <= 0; ++left) {
      if (order == 0) e.swap(left, equal_left++);
    }
    for (int order = 0; left < right && (order = e.compare(right - 1, pivot)) >= 0; --right) {
      if (order == 0) e.swap(right - 1, --equal_right);
    }
    if (left < right) e.swap(left++, --right);
  }

  const size_t smaller = left - equal_left;
  const size_t greater = equal_right - left;
  const size_t moved_left = std::min(equal_left, smaller);
  const size_t moved_right = std::min(e.count() - equal_right, greater);
  e.swap(0, left - moved_left, moved_left);
  e.swap(left, e.count() - moved_right, moved_right);
  return {e.slice(0, smaller), e.slice(e.count() - greater, e.count())};
}

remainders partition_two_ways(const elements& e) {
  const size_t pivot = place_pivot(e);
  size_t left = 0;
  size_t right = pivot;
  // Both scans stop at an equal element, which splits a run of equal keys evenly.
  while (left < right) {
    while (left < right && e.less(left, pivot)) ++left;
    while (left < right && e.less(pivot, right - 1)) --right;
    if (left < right) e.swap(left++, --right);
  }
  e.swap(left, pivot);
  return {e.slice(0, left), e.slice(left + 1, e.count())};
}

void quicksort(elements e, remainders (*partition)(const elements&)) {
  // The longer side waits, so the range in hand at least halves with every level of the stack.
  elements waiting[SIZE_BITS];
  size_t depth = 0;
  for (;;) {
    while (e.count() >= MIN_PARTITION) {
      const remainders sides = partition(e);
      waiting[depth++] = sides.longer;
      e = sides.shorter;
    }
    insertion_sort(e);
    if (depth == 0) return;
    e = waiting[--depth];
  }
}

/// The first index in `from`..`to` for which `before` no longer holds.
template <typename Predicate>
size_t partition_index(size_t from, size_t to, Predicate before) {
  while (from < to) {
    const size_t probe = from + (to - from) / 2;
    if (before(probe)) {
      from = probe + 1;
    } else {
      to = probe;
    }
  }
  return from;
}

/// Merges the sorted runs before and from `middle` in place, keeping the order of equal elements.
void merge(const elements& e, size_t middle) {
  const size_t end = e.count();
  if (middle == 0 || middle == end || !e.less(middle, middle - 1)) return;

  // Halve the longer run, find where that element belongs in the other, and exchange the two inner pieces.
  size_t left_cut = middle / 2;
  size_t right_cut = middle + (end - middle) / 2;
  if (middle >= end - middle) {
    right_cut = partition_index(middle, end, [&](size_t i) { return e.less(i, left_cut); });
  } else {
    left_cut = partition_index(0, middle, [&](size_t i) { return !e.less(right_cut, i); });
  }
  e.rotate(left_cut, middle, right_cut);
  const size_t split = left_cut + (right_cut - middle);
  merge(e.slice(0, split), left_cut);
  merge(e.slice(split, end), right_cut - split);
}

/// A length that splits `n` into a power of two of runs, or into slightly fewer.
size_t min_run_length(size_t n) {
  while (n > MAX_MIN_RUN) n -= n / 2;
  return n;
}

/// Makes the run at the start of `e` ascending and at least `min_length` long, and answers its length.
size_t prepare_run(const elements& e, size_t min_length) {
  // Only a strictly descending run can be reversed without reordering equal elements.
  const bool descending = e.count() > 1 && e.less(1, 0);
  size_t length = 1;
  while (length < e.count() && e.less(length, length - 1) == descending) ++length;
  for (size_t i = 0; descending && i < length / 2; ++i) e.swap(i, length - 1 - i);
  if (length >= min_length) return length;

  length = std::min(min_length, e.count());
  insertion_sort(e.slice(0, length));
  return length;
}

void timsort(const elements& e) {
  const size_t min_length = min_run_length(e.count());
  // The runs that wait to be merged. Each has more bits in its length than the next, which bounds their number.
  size_t lengths[SIZE_BITS];
  size_t depth = 0;
  for (size_t end = 0; end < e.count();) {
    size_t length = prepare_run(e.slice(end, e.count()), min_length);
    end += length;
    while (depth > 0 && (end == e.count() || std::bit_width(lengths[depth - 1]) <= std::bit_width(length))) {
      const size_t earlier = lengths[--depth];
      length += earlier;
      merge(e.slice(end - length, end), earlier);
    }
    lengths[depth++] = length;
  }
}

}  // namespace

void pl_qsort3(void* base, size_t n, size_t size, pl_cmp_fn cmp) { pl_qsort3_r(base, n, size, cmp_without_arg, &cmp); }

void pl_qsort3_r(void* base, size_t n, size_t size, pl_cmp_r_fn cmp, void* arg) {
  quicksort({base, n, size, cmp, arg}, partition_three_ways);
}

void pl_qsort_r(int type, void* base, size_t n, size_t size, pl_cmp_r_fn cmp, void* arg) {
  switch (type) {
    case PL_SORT_NONE: break;
    case PL_SORT_QUICK3: pl_qsort3_r(base, n, size, cmp, arg); break;
    case PL_SORT_QUICK: quicksort({base, n, size, cmp, arg}, partition_two_ways); break;
    case PL_SORT_TIM: timsort({base, n, size, cmp, arg}); break;
    default: PL_LOG(LOG2_CRIT | LOG2_F_NOEXIT, "type=%d invalid type", type);
  }
}

void pl_sort_chars(char* chars, size_t n) { pl_qsort3(chars, n, 1, cmp_val_get_proc(VALUE_TYPE_CHAR_REF, false)); }

void pl_sort_strs(const char** texts, size_t n) {
  pl_qsort3(texts, n, sizeof *texts, cmp_array_get_proc(CMP_ARRAY_TEXT, nullptr, false));
}

void pl_sort_records(void** records, size_t n) {
  pl_qsort3(records, n, sizeof *records, cmp_array_get_proc(CMP_ARRAY_RECORD_TEXT, nullptr, false));
}

void pl_sort_ptrs(void** pointers, size_t n) {
  pl_qsort3(pointers, n, sizeof *pointers, cmp_array_get_proc(CMP_ARRAY_ADDRESS, nullptr, false));
}
