// Growable array of untyped pointers, and an array of strings built on it.
// No locks: an array belongs to one thread at a time.
#pragma once
#include "base/refstring.h"
#include <cstdint>

class PtrArray {
public:
  void** items = nullptr;  // malloc'd; null while capacity is 0
  int32_t capacity = 0;
  int32_t count = 0;

  PtrArray() = default;
  ~PtrArray();
  PtrArray(const PtrArray&) = delete;
  PtrArray& operator=(const PtrArray&) = delete;

  int32_t Count() const { return count; }
  void* At(int32_t i) const { return items[i]; }
  void Set(int32_t i, void* p) { items[i] = p; }
  // Index of the new item, or -1 when the storage could not grow (items kept).
  int32_t Push(void* p);
  // 0, or ERR_OUT_OF_MEMORY when the storage could not grow (items kept).
  int32_t Insert(int32_t i, void* p);
  void Erase(int32_t i);
  void Move(int32_t from, int32_t to);
  void Swap(int32_t i, int32_t j);
  int32_t IndexOf(const void* p) const;
  // n <= 0 frees the storage; 0, or ERR_OUT_OF_MEMORY with the old storage kept.
  int32_t Reserve(int32_t n);
  int32_t Grow();
  void Truncate(int32_t n);
  void Clear();

  // Growth step for an array of the given size: 4 up to 16, 16 up to 64, then size / 4.
  static int32_t GrowthStep(int32_t size);
};

// Each item points to a heap holder with one share of a RefString; the array
// owns holders and strings.
class StringArray : private PtrArray {
public:
  using PtrArray::items;
  using PtrArray::capacity;
  using PtrArray::count;
  using PtrArray::Count;
  using PtrArray::Move;
  using PtrArray::Swap;
  using PtrArray::Reserve;

  StringArray() = default;
  ~StringArray();

  RefString& At(int32_t i) const;
  // Index of the new item, or -1 on lack of memory (array unchanged).
  int32_t Push(const RefString& s);
  // 0, or ERR_OUT_OF_MEMORY (array unchanged).
  int32_t Insert(int32_t i, const RefString& s);
  int32_t Set(int32_t i, const RefString& s);
  void Erase(int32_t i);
  // Releases every string and holder and frees the storage: count and capacity 0.
  void ReleaseAll();
  void Clear();
};
