/*
 * Stores pointers in one block that grows in steps, and builds an array of strings on top of it.
 * The pointer array frees only its block, not what the items point to; the string array owns a
 * heap holder per item and deletes it before the slot goes. Indexes are not checked, so callers
 * must keep them in range.
 */
#include "base/ptrarray.h"

#include "base/errors.h"

#include <cstdlib>
#include <cstring>
#include <new>

PtrArray::~PtrArray() { std::free(items); }

int32_t PtrArray::GrowthStep(int32_t size) {
  // Growing from empty, the capacities run 4, 8, 12, 16, 20, 36, 52, 68, 85.
  if (size <= 16) return 4;
  if (size <= 64) return 16;
  return size / 4;
}

// Leaves count alone: a caller that shrinks the block below count must lower count itself.
int32_t PtrArray::Reserve(int32_t n) {
  if (n == capacity) return 0;
  if (n <= 0) {
    std::free(items);
    items = nullptr;
    capacity = 0;
    return 0;
  }
  void* p = std::realloc(items, static_cast<size_t>(n) * sizeof(void*));
  if (!p) return ERR_OUT_OF_MEMORY;  // realloc left the old storage in place
  items = static_cast<void**>(p);
  capacity = n;
  return 0;
}

int32_t PtrArray::Grow() { return Reserve(capacity + GrowthStep(capacity)); }

int32_t PtrArray::Push(void* p) {
  if (count == capacity && Grow() != 0) return -1;
  items[count] = p;
  return count++;
}

int32_t PtrArray::Insert(int32_t i, void* p) {
  if (count == capacity && Grow() != 0) return ERR_OUT_OF_MEMORY;
  // i may equal count; nothing moves then and the item is appended.
  std::memmove(items + i + 1, items + i, static_cast<size_t>(count - i) * sizeof(void*));
  items[i] = p;
  ++count;
  return 0;
}

void PtrArray::Erase(int32_t i) {
  --count;
  if (i < count) std::memmove(items + i, items + i + 1, static_cast<size_t>(count - i) * sizeof(void*));
}

void PtrArray::Move(int32_t from, int32_t to) {
  if (from == to) return;
  // Moving 0 to 2 in a, b, c, d first closes the gap (b, c, c, d), then writes a: b, c, a, d.
  void* p = items[from];
  if (from < to)
    std::memmove(items + from, items + from + 1, static_cast<size_t>(to - from) * sizeof(void*));
  else
    std::memmove(items + to + 1, items + to, static_cast<size_t>(from - to) * sizeof(void*));
  items[to] = p;
}

void PtrArray::Swap(int32_t i, int32_t j) {
  void* p = items[i];
  items[i] = items[j];
  items[j] = p;
}

int32_t PtrArray::IndexOf(const void* p) const {
  for (int32_t i = 0; i < count; ++i)
    if (items[i] == p) return i;
  return -1;
}

void PtrArray::Truncate(int32_t n) { count = n; }

void PtrArray::Clear() {
  while (count > 0) Erase(count - 1);
  Reserve(0);
}

namespace {

// Lets the array shift plain pointers while each string stays at its address, so a reference from
// At survives growth.
struct StringHolder {
  RefString text;
};

inline StringHolder* Holder(void* p) { return static_cast<StringHolder*>(p); }

}  // namespace

StringArray::~StringArray() { ReleaseAll(); }

RefString& StringArray::At(int32_t i) const { return Holder(PtrArray::At(i))->text; }

int32_t StringArray::Push(const RefString& s) {
  StringHolder* h = new (std::nothrow) StringHolder{s};
  if (!h) return -1;
  int32_t index = PtrArray::Push(h);
  if (index < 0) delete h;
  return index;
}

int32_t StringArray::Insert(int32_t i, const RefString& s) {
  StringHolder* h = new (std::nothrow) StringHolder{s};
  if (!h) return ERR_OUT_OF_MEMORY;
  int32_t r = PtrArray::Insert(i, h);
  if (r != 0) delete h;
  return r;
}

int32_t StringArray::Set(int32_t i, const RefString& s) {
  // Built before the old holder goes, so a failure changes nothing and s may be the very string
  // being replaced.
  StringHolder* h = new (std::nothrow) StringHolder{s};
  if (!h) return ERR_OUT_OF_MEMORY;
  delete Holder(PtrArray::At(i));
  PtrArray::Set(i, h);
  return 0;
}

void StringArray::Erase(int32_t i) {
  delete Holder(PtrArray::At(i));
  PtrArray::Erase(i);
}

void StringArray::ReleaseAll() {
  for (int32_t i = count - 1; i >= 0; --i) delete Holder(items[i]);
  count = 0;
  Reserve(0);
}

void StringArray::Clear() {
  // Must come first: the base Clear drops the pointers without deleting the holders.
  ReleaseAll();
  PtrArray::Clear();
}
