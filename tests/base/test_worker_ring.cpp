// Worker threads and the ring buffer.
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>
#include "base/ringbuffer.h"
#include "base/workerthread.h"

namespace {

// A worker as the program's users write them: wait on the semaphore and the
// queue with the thread's time-out, one unit of work per wake, end on WM_QUIT.
struct Probe : WorkerThread {
  // Names the object's own base part, so the tests and the thread work on the same WorkerThread.
  WorkerThread& worker = *this;
  // The worker thread counts while the test thread polls, hence the atomics.
  std::atomic<int> wakes{0}, timeouts{0}, userMessages{0};
  std::atomic<int> ended{0};
  HANDLE gate = nullptr;         // when set, each wake waits for it
  DWORD ignoreQuitForMs = 0;     // a worker slow to react to WM_QUIT
};

DWORD WINAPI ProbeProc(LPVOID p) {
  // The pointer is first turned back into the base type and then into Probe, since a void pointer
  // must not be cast straight to a different type than it came from.
  auto* w = static_cast<WorkerThread*>(p);
  auto* probe = static_cast<Probe*>(w);
  DWORD count = w->semaphore ? 1 : 0;
  for (;;) {
    DWORD r = MsgWaitForMultipleObjects(count, &w->semaphore, FALSE, static_cast<DWORD>(w->waitMs), QS_ALLINPUT);
    // Without a semaphore, count is 0 and WAIT_OBJECT_0 itself means a message. Testing count as
    // well keeps that from being taken for a semaphore wake.
    if (r == WAIT_OBJECT_0 && count) {
      probe->wakes++;
      if (probe->gate) WaitForSingleObject(probe->gate, INFINITE);
    } else if (r == WAIT_OBJECT_0 + count) {
      MSG m;
      // Empties the queue completely, because the wait reports new input and may not wake again
      // for messages that were already there.
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
          if (probe->ignoreQuitForMs) Sleep(probe->ignoreQuitForMs);
          probe->ended = 1;
          return 0;
        }
        probe->userMessages++;
      }
    } else if (r == WAIT_TIMEOUT) {
      probe->timeouts++;
    } else {
      return 1;
    }
  }
}

// At file level because CollectLog receives nothing but the text and has no object to store it in.
std::vector<std::string> g_logLines;
void CollectLog(const char* text) { g_logLines.emplace_back(text); }

}  // namespace

TEST(WorkerThread, SemaphoreWakesCoalesceAndWmQuitStops) {
  Probe probe;
  EXPECT_EQ(probe.worker.waitMs, 100);
  EXPECT_EQ(probe.worker.running, 0);
  // Starts at 0, so the worker stays inside its first wake until the test releases the gate.
  probe.gate = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  // The semaphore holds at most 1, and a wait time of -1 becomes INFINITE when cast to DWORD. That
  // is why no time-outs may be counted at the end.
  ASSERT_EQ(probe.worker.Start(ProbeProc, 1, -1), 0);
  EXPECT_EQ(probe.worker.running, 1);
  EXPECT_EQ(probe.worker.waitMs, -1);
  ASSERT_NE(probe.worker.semaphore, nullptr);
  ASSERT_TRUE(ReleaseSemaphore(probe.worker.semaphore, 1, nullptr));
  while (probe.wakes.load() == 0) Sleep(1);
  // The worker is busy: one wake-up is kept, the next is dropped.
  EXPECT_TRUE(ReleaseSemaphore(probe.worker.semaphore, 1, nullptr));
  EXPECT_FALSE(ReleaseSemaphore(probe.worker.semaphore, 1, nullptr));
  // Lets the first wake finish. The wake-up that was kept then brings the worker back to the gate,
  // so a second release is needed below, or Stop would wait for a thread that never gets to its
  // messages.
  ReleaseSemaphore(probe.gate, 1, nullptr);
  while (probe.wakes.load() < 2) Sleep(1);
  ReleaseSemaphore(probe.gate, 1, nullptr);
  EXPECT_TRUE(probe.worker.Post(WM_USER + 3, 0, 0));
  // Stop clears these members, so copies are needed to check afterwards that the thread and the
  // handle are really gone.
  DWORD id = probe.worker.threadId;
  HANDLE semaphore = probe.worker.semaphore;
  EXPECT_EQ(probe.worker.Stop(), 0);
  // Stop returns after the thread has ended, never before.
  EXPECT_EQ(probe.ended.load(), 1);
  EXPECT_EQ(probe.wakes.load(), 2);
  // The message was posted before the quit message and is still handled first.
  EXPECT_EQ(probe.userMessages.load(), 1);
  EXPECT_EQ(probe.timeouts.load(), 0);
  EXPECT_EQ(probe.worker.thread, nullptr);
  EXPECT_EQ(probe.worker.threadId, 0u);
  EXPECT_EQ(probe.worker.semaphore, nullptr);
  EXPECT_EQ(probe.worker.running, 0);
  EXPECT_FALSE(PostThreadMessageA(id, WM_USER, 0, 0));
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));  // closed
  EXPECT_FALSE(probe.worker.Post(WM_USER, 0, 0));
  EXPECT_EQ(probe.worker.Stop(), 0);  // stopping a stopped worker does nothing
  CloseHandle(probe.gate);
}

TEST(WorkerThread, WithoutSemaphoreItWakesOnItsTimeOut) {
  Probe probe;
  // With a maximum of 0 no semaphore is made, and the worker runs on its 5 ms time-outs alone.
  ASSERT_EQ(probe.worker.Start(ProbeProc, 0, 5), 0);
  EXPECT_EQ(probe.worker.semaphore, nullptr);
  while (probe.timeouts.load() < 3) Sleep(1);
  EXPECT_EQ(probe.worker.Stop(), 0);
  EXPECT_EQ(probe.ended.load(), 1);
  EXPECT_EQ(probe.wakes.load(), 0);
}

TEST(WorkerThread, StopWaitsPastThreeSecondsAndSaysSo) {
  Probe probe;
  // 300 ms longer than the 3000 ms after which Stop writes its log line. Stop must still wait for
  // the end, return 0 and log just once.
  probe.ignoreQuitForMs = 3300;
  g_logLines.clear();
  WorkerThreadLog::hook = CollectLog;
  ASSERT_EQ(probe.worker.Start(ProbeProc, 3, 200), 0);
  EXPECT_EQ(probe.worker.Stop(), 0);
  WorkerThreadLog::hook = nullptr;
  EXPECT_EQ(probe.ended.load(), 1);
  ASSERT_EQ(g_logLines.size(), 1u);
  EXPECT_NE(g_logLines[0].find("3000 ms"), std::string::npos);
}

TEST(WorkerThread, StartTwiceIsRefused) {
  Probe probe;
  ASSERT_EQ(probe.worker.Start(ProbeProc, 1, 50), 0);
  HANDLE first = probe.worker.thread;
  // A running worker gives -1005 and keeps its thread. The same code comes back for the bad
  // maximum of -1, so the running check comes before the semaphore is made.
  EXPECT_EQ(probe.worker.Start(ProbeProc, 1, 50), -1005);
  EXPECT_EQ(probe.worker.thread, first);
  EXPECT_EQ(probe.worker.Start(ProbeProc, -1, 50), -1005);
  probe.worker.Stop();
  // A semaphore that cannot be created fails the start.
  EXPECT_EQ(probe.worker.Start(ProbeProc, -1, 50), -1002);
  EXPECT_EQ(probe.worker.running, 0);
}

namespace {

struct Ring : ::testing::Test {
  RingBuffer rb;
  // The sum of free and used must equal the capacity after any operation, also for a buffer
  // without storage.
  void Check(uint32_t freeBytes, uint32_t usedBytes, uint32_t w, uint32_t r) {
    EXPECT_EQ(rb.free, freeBytes);
    EXPECT_EQ(rb.used, usedBytes);
    EXPECT_EQ(rb.free + rb.used, rb.capacity);
    EXPECT_EQ(rb.writePos, w);
    EXPECT_EQ(rb.readPos, r);
  }
};

}  // namespace

TEST_F(Ring, WriteAndReadWrapAndKeepTheCounters) {
  ASSERT_EQ(rb.Resize(8), 0);
  Check(8, 0, 0, 0);
  uint8_t junk[8];
  EXPECT_EQ(rb.Write("abcdef", 6), 6u);
  Check(2, 6, 6, 0);
  EXPECT_EQ(rb.Read(junk, 6), 6u);
  // Emptying the buffer does not move the positions back to 0, which the wrap below relies on.
  Check(8, 0, 6, 6);
  // Five bytes from position 6: two at the end, three at the start.
  EXPECT_EQ(rb.Write("12345", 5), 5u);
  Check(3, 5, 3, 6);
  EXPECT_EQ(std::memcmp(rb.data + 6, "12", 2), 0);
  EXPECT_EQ(std::memcmp(rb.data, "345", 3), 0);
  // More than fits: only the free bytes go in.
  EXPECT_EQ(rb.Write("vwxyz", 5), 3u);
  // Both positions are 6 here, just as when the buffer was empty. Only the counters tell full from
  // empty.
  Check(0, 8, 6, 6);
  EXPECT_EQ(rb.Write("q", 1), 0u);
  EXPECT_EQ(rb.PutByte('q'), 0);
  char out[9] = {};
  EXPECT_EQ(rb.Read(out, 100), 8u);
  EXPECT_STREQ(out, "12345vwx");
  Check(8, 0, 6, 6);
  EXPECT_EQ(rb.Read(out, 1), 0u);
  EXPECT_EQ(rb.Write("x", 0), 0u);
}

TEST_F(Ring, BytesOneAtATime) {
  ASSERT_EQ(rb.Resize(3), 0);
  uint8_t b = 0;
  EXPECT_EQ(rb.GetByte(&b), 0);
  for (uint8_t v : {1, 2, 3}) EXPECT_EQ(rb.PutByte(v), 1);
  // The third byte goes to index 2, and the write position wraps from 3 to 0.
  Check(0, 3, 0, 0);
  EXPECT_EQ(rb.PutByte(4), 0);
  EXPECT_EQ(rb.GetByte(&b), 1);
  EXPECT_EQ(b, 1);
  Check(1, 2, 0, 1);
  EXPECT_EQ(rb.PutByte(4), 1);
  Check(0, 3, 1, 1);
  for (uint8_t want : {2, 3, 4}) {
    EXPECT_EQ(rb.GetByte(&b), 1);
    EXPECT_EQ(b, want);
  }
  Check(3, 0, 1, 1);
}

TEST_F(Ring, PeekAndCommit) {
  uint8_t *first = nullptr, *second = nullptr;
  uint32_t firstLen = 99, secondLen = 99;
  rb.PeekRead(4, &first, &firstLen, &second, &secondLen);  // no storage yet
  EXPECT_EQ(firstLen, 0u);
  EXPECT_EQ(secondLen, 0u);
  ASSERT_EQ(rb.Resize(8), 0);
  rb.PeekRead(4, &first, &firstLen, &second, &secondLen);
  EXPECT_EQ(firstLen, 0u);
  EXPECT_EQ(secondLen, 0u);
  // Moves both positions to 6 without storing data, so the next piece has to wrap.
  rb.CommitWrite(6);
  rb.CommitRead(6);
  rb.PeekWrite(5, &first, &firstLen, &second, &secondLen);
  EXPECT_EQ(first, rb.data + 6);
  EXPECT_EQ(firstLen, 2u);
  EXPECT_EQ(second, rb.data);
  EXPECT_EQ(secondLen, 3u);
  Check(8, 0, 6, 6);  // peeking changes nothing
  std::memcpy(first, "AB", 2);
  std::memcpy(second, "CDE", 3);
  // The bytes copied into the pieces become readable with this call, not before.
  EXPECT_EQ(rb.CommitWrite(5), 5u);
  Check(3, 5, 3, 6);
  // Asking for 100 gives the 5 stored bytes, split 2 and 3 at the end of the storage. CommitRead
  // and CommitWrite cut their counts in the same way.
  rb.PeekRead(100, &first, &firstLen, &second, &secondLen);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(first), firstLen) +
                std::string(reinterpret_cast<char*>(second), secondLen),
            "ABCDE");
  rb.PeekRead(1, &first, &firstLen);  // the second piece is optional
  EXPECT_EQ(firstLen, 1u);
  EXPECT_EQ(rb.CommitRead(100), 5u);
  Check(8, 0, 3, 3);
  EXPECT_EQ(rb.CommitWrite(20), 8u);
  EXPECT_EQ(rb.CommitWrite(1), 0u);
}

TEST_F(Ring, ResizeKeepsOrDrops) {
  ASSERT_EQ(rb.Resize(8), 0);
  rb.Write("abc", 3);
  // The same size keeps the content and positions, another size drops them, and 0 gives up the
  // storage.
  EXPECT_EQ(rb.Resize(8), 0);
  Check(5, 3, 3, 0);
  EXPECT_EQ(rb.Resize(16), 0);
  Check(16, 0, 0, 0);
  EXPECT_EQ(rb.Resize(0), 0);
  EXPECT_EQ(rb.data, nullptr);
  Check(0, 0, 0, 0);
  EXPECT_EQ(rb.PutByte(1), 0);
  rb.Resize(4);
  rb.Write("zz", 2);
  // Reset drops the content but keeps the capacity, while Destroy brings the capacity to 0.
  rb.Reset();
  Check(4, 0, 0, 0);
  rb.Destroy();
  EXPECT_EQ(rb.capacity, 0u);
}

namespace {

constexpr uint32_t kStreamBytes = 3 * 1024 * 1024;

// Depends on nothing but the index, so both threads can work out the expected byte without sharing
// data. The multiplication wraps modulo 2^32, which is well defined for unsigned values.
uint8_t StreamByte(uint32_t i) { return static_cast<uint8_t>((i * 2654435761u) >> 13); }

struct Producer {
  RingBuffer* rb;
  uint32_t sum = 0;
};

// Feeds the stream through all three write paths, in awkward chunk sizes.
DWORD WINAPI Produce(LPVOID p) {
  auto* prod = static_cast<Producer*>(p);
  RingBuffer& rb = *prod->rb;
  uint32_t i = 0, step = 0;
  uint8_t chunk[777];
  while (i < kStreamBytes) {
    // Sizes run from 1 to 700: step 0 gives 1, step 1 gives 38 and step 20 gives 1 + 740 % 700 =
    // 41. The next line keeps the last piece from going past the end of the stream.
    uint32_t want = 1 + (step * 37) % 700;
    if (want > kStreamBytes - i) want = kStreamBytes - i;
    switch (step++ % 3) {
      case 0: {
        for (uint32_t k = 0; k < want; k++) chunk[k] = StreamByte(i + k);
        // Write may take less than asked. Counting and advancing by n makes the next round produce
        // the rest again.
        uint32_t n = rb.Write(chunk, want);
        for (uint32_t k = 0; k < n; k++) prod->sum += chunk[k];
        i += n;
        break;
      }
      case 1: {
        uint8_t *a, *b;
        uint32_t la, lb;
        // This thread is the sole writer, so the room found here cannot shrink before CommitWrite.
        rb.PeekWrite(want, &a, &la, &b, &lb);
        for (uint32_t k = 0; k < la; k++) a[k] = StreamByte(i + k);
        for (uint32_t k = 0; k < lb; k++) b[k] = StreamByte(i + la + k);
        for (uint32_t k = 0; k < la + lb; k++) prod->sum += StreamByte(i + k);
        i += rb.CommitWrite(la + lb);
        break;
      }
      default:
        if (rb.PutByte(StreamByte(i))) {
          prod->sum += StreamByte(i);
          i++;
        }
        break;
    }
    // Gives the consumer a chance to run when there is no room.
    if (rb.free == 0) SwitchToThread();
  }
  return 0;
}

}  // namespace

TEST_F(Ring, ProducerAndConsumerOnTwoThreads) {
  ASSERT_EQ(rb.Resize(1021), 0);  // a prime capacity: every wrap position occurs
  Producer prod;
  prod.rb = &rb;
  HANDLE t = CreateThread(nullptr, 0, Produce, &prod, 0, nullptr);
  ASSERT_NE(t, nullptr);
  uint32_t i = 0, step = 0, sum = 0, mismatches = 0;
  uint8_t chunk[900];
  while (i < kStreamBytes) {
    // A different step and range from the producer's, so the two sides do not move in equal
    // pieces. The largest size, 850, fits the chunk.
    uint32_t want = 1 + (step * 53) % 850;
    switch (step++ % 3) {
      case 0: {
        uint32_t n = rb.Read(chunk, want);
        for (uint32_t k = 0; k < n; k++) {
          mismatches += chunk[k] != StreamByte(i + k);
          sum += chunk[k];
        }
        i += n;
        break;
      }
      case 1: {
        uint8_t *a, *b;
        uint32_t la, lb;
        rb.PeekRead(want, &a, &la, &b, &lb);
        for (uint32_t k = 0; k < la + lb; k++) {
          uint8_t v = k < la ? a[k] : b[k - la];
          mismatches += v != StreamByte(i + k);
          sum += v;
        }
        // Comes after the bytes have been checked, because it frees them for the producer to
        // overwrite.
        i += rb.CommitRead(la + lb);
        break;
      }
      default: {
        uint8_t v;
        if (rb.GetByte(&v)) {
          mismatches += v != StreamByte(i);
          sum += v;
          i++;
        }
        break;
      }
    }
    if (rb.used == 0) SwitchToThread();
  }
  // The producer's sum is a plain integer and may be read once its thread has ended, so the wait
  // has to come before the comparison.
  ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
  CloseHandle(t);
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(sum, prod.sum);
  EXPECT_EQ(rb.used, 0u);
  EXPECT_EQ(rb.free, rb.capacity);
}
