// Thread-safe byte FIFO of fixed capacity for one producer and one consumer.
// Peek/commit pairs let either side work in the storage directly.
#pragma once
#include <windows.h>
#include <cstdint>

class RingBuffer {
 public:
  CRITICAL_SECTION lock;
  uint32_t capacity;
  uint32_t free, used;  // free + used == capacity
  uint32_t writePos, readPos;
  uint8_t* data;

  RingBuffer();
  ~RingBuffer();
  RingBuffer(const RingBuffer&) = delete;
  RingBuffer& operator=(const RingBuffer&) = delete;

  int32_t Resize(uint32_t newCapacity);
  void Reset();
  void Destroy();
  int32_t PutByte(uint8_t b);
  int32_t GetByte(uint8_t* b);
  uint32_t Write(const void* source, uint32_t n);
  uint32_t Read(void* destination, uint32_t n);
  void PeekWrite(uint32_t n, uint8_t** first, uint32_t* firstLen, uint8_t** second = nullptr,
                 uint32_t* secondLen = nullptr);
  uint32_t CommitWrite(uint32_t n);
  void PeekRead(uint32_t n, uint8_t** first, uint32_t* firstLen, uint8_t** second = nullptr,
                uint32_t* secondLen = nullptr);
  uint32_t CommitRead(uint32_t n);

 private:
  bool destroyed;
  void ResetLocked();
  void PeekLocked(uint32_t pos, uint32_t k, uint8_t** first, uint32_t* firstLen, uint8_t** second,
                  uint32_t* secondLen);
};
