/*
 * Keeps bytes in a circular array, with writePos and readPos wrapping at capacity and the used and
 * free counts telling a full buffer from an empty one. Data goes in and out either by copying
 * calls or by a peek, direct access to the storage, and a commit that moves the position. These
 * operations hold the critical section while they run, and transfers shrink to what fits instead
 * of waiting. Destroy deletes that critical section, so the locking methods must not be called
 * after it.
 */
#include "base/ringbuffer.h"
#include "base/errors.h"
#include <cstring>
#include <new>

namespace {

uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Leaves the critical section on every return path of the enclosing method.
struct Locked {
  explicit Locked(CRITICAL_SECTION* cs) : cs(cs) { EnterCriticalSection(cs); }
  ~Locked() { LeaveCriticalSection(cs); }
  CRITICAL_SECTION* cs;
};

}  // namespace

RingBuffer::RingBuffer() : capacity(0), free(0), used(0), writePos(0), readPos(0), data(nullptr), destroyed(false) {
  InitializeCriticalSection(&lock);
  ResetLocked();
}

RingBuffer::~RingBuffer() {
  if (!destroyed) Destroy();
}

// Takes no lock itself: Resize and Reset hold it, while the constructor and Destroy call this
// without it.
void RingBuffer::ResetLocked() {
  readPos = 0;
  writePos = 0;
  used = 0;
  free = capacity;
}

int32_t RingBuffer::Resize(uint32_t newCapacity) {
  Locked l(&lock);
  // The same capacity keeps the stored bytes; any other value discards them.
  if (newCapacity == capacity) return 0;
  delete[] data;
  data = nullptr;
  // Cleared before the allocation, so a failure leaves a consistent buffer of capacity 0 that
  // accepts no bytes.
  capacity = 0;
  if (newCapacity != 0) {
    data = new (std::nothrow) uint8_t[newCapacity];
    if (!data) {
      ResetLocked();
      return ERR_OUT_OF_MEMORY;
    }
    capacity = newCapacity;
  }
  ResetLocked();
  return 0;
}

void RingBuffer::Reset() {
  Locked l(&lock);
  ResetLocked();
}

void RingBuffer::Destroy() {
  if (destroyed) return;
  delete[] data;
  data = nullptr;
  capacity = 0;
  ResetLocked();
  DeleteCriticalSection(&lock);
  destroyed = true;
}

int32_t RingBuffer::PutByte(uint8_t b) {
  Locked l(&lock);
  // This also covers a buffer without storage, where free is 0 and data is null.
  if (free == 0) return 0;
  data[writePos] = b;
  writePos = writePos + 1 == capacity ? 0 : writePos + 1;
  free--;
  used++;
  return 1;
}

int32_t RingBuffer::GetByte(uint8_t* b) {
  Locked l(&lock);
  if (used == 0) return 0;
  *b = data[readPos];
  readPos = readPos + 1 == capacity ? 0 : readPos + 1;
  used--;
  free++;
  return 1;
}

uint32_t RingBuffer::Write(const void* source, uint32_t n) {
  Locked l(&lock);
  uint32_t k = Min(n, free);
  // Returning here keeps the modulo below from dividing by a zero capacity.
  if (k == 0) return 0;
  const uint8_t* src = static_cast<const uint8_t*>(source);
  // With capacity 8, writePos 6 and 5 bytes, 2 go to the end and 3 to the start, and writePos
  // becomes 3.
  uint32_t firstLen = Min(k, capacity - writePos);
  std::memcpy(data + writePos, src, firstLen);
  std::memcpy(data, src + firstLen, k - firstLen);
  writePos = (writePos + k) % capacity;
  free -= k;
  used += k;
  return k;
}

uint32_t RingBuffer::Read(void* destination, uint32_t n) {
  Locked l(&lock);
  uint32_t k = Min(n, used);
  if (k == 0) return 0;
  uint8_t* dst = static_cast<uint8_t*>(destination);
  uint32_t firstLen = Min(k, capacity - readPos);
  std::memcpy(dst, data + readPos, firstLen);
  std::memcpy(dst + firstLen, data, k - firstLen);
  readPos = (readPos + k) % capacity;
  used -= k;
  free += k;
  return k;
}

void RingBuffer::PeekLocked(uint32_t pos, uint32_t k, uint8_t** first, uint32_t* firstLen, uint8_t** second,
                            uint32_t* secondLen) {
  // The first piece stops at the end of the storage. A caller that passes no second pair sees only
  // that piece, which may be shorter than the amount asked for.
  uint32_t len = capacity ? Min(k, capacity - pos) : 0;
  if (first) *first = data + pos;
  if (firstLen) *firstLen = len;
  if (second && secondLen) {
    *second = capacity ? data + (pos + len) % capacity : data;
    *secondLen = k - len;
  }
}

void RingBuffer::PeekWrite(uint32_t n, uint8_t** first, uint32_t* firstLen, uint8_t** second,
                           uint32_t* secondLen) {
  Locked l(&lock);
  // Nothing is reserved and the lock is gone on return, so the pointers hold only until Resize or
  // Destroy frees the storage.
  PeekLocked(writePos, Min(n, free), first, firstLen, second, secondLen);
}

// Makes bytes written through PeekWrite visible to the reader; until then they still count as
// free.
uint32_t RingBuffer::CommitWrite(uint32_t n) {
  Locked l(&lock);
  uint32_t m = Min(n, free);
  if (m == 0) return 0;
  free -= m;
  used += m;
  writePos = (writePos + m) % capacity;
  return m;
}

void RingBuffer::PeekRead(uint32_t n, uint8_t** first, uint32_t* firstLen, uint8_t** second,
                          uint32_t* secondLen) {
  Locked l(&lock);
  PeekLocked(readPos, Min(n, used), first, firstLen, second, secondLen);
}

// Peeked bytes stay in used until this call, which keeps writers from overwriting them while they
// are being read.
uint32_t RingBuffer::CommitRead(uint32_t n) {
  Locked l(&lock);
  uint32_t m = Min(n, used);
  if (m == 0) return 0;
  used -= m;
  free += m;
  readPos = (readPos + m) % capacity;
  return m;
}
