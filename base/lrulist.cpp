/*
 * Keeps slot numbers in order of use in one array: Front gives the candidate for reuse, and Touch
 * moves a value to the end.
 */
#include "base/lrulist.h"
#include <new>

void LruList::Init(int32_t newCount) {
  Free();
  if (newCount <= 0) return;
  order = new (std::nothrow) int32_t[newCount];
  if (!order) return;
  count = newCount;
  for (int32_t i = 0; i < count; i++) order[i] = i;
}

void LruList::Free() {
  delete[] order;
  order = nullptr;
  count = 0;
}

int32_t LruList::Front() const { return count > 0 ? order[0] : -1; }

int32_t LruList::Touch(int32_t value) {
  if (count <= 0) return -1;
  // In 0, 1, 2, 3, touching 1 gives 0, 2, 3, 1 and returns 3.
  int32_t pos = 0;
  while (pos < count && order[pos] != value) pos++;
  // A value not in the list replaces the most recent entry.
  for (int32_t i = pos; i + 1 < count; i++) order[i] = order[i + 1];
  order[count - 1] = value;
  return count - 1;
}
