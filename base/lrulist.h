// Slot indices ordered from least (front) to most recently used.
#pragma once
#include <cstdint>

class LruList {
 public:
  int32_t count;
  int32_t* order;  // order[0] least recent, order[count - 1] most recent

  LruList() : count(0), order(nullptr) {}
  ~LruList() { Free(); }
  LruList(const LruList&) = delete;
  LruList& operator=(const LruList&) = delete;

  // Orders 0 .. count - 1; a failed allocation leaves an empty list.
  void Init(int32_t count);
  void Free();
  // The value to reuse next; -1 for an empty list.
  int32_t Front() const;
  // Makes value the most recent; returns count - 1 (-1 for an empty list).
  int32_t Touch(int32_t value);
};
