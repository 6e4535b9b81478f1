// Forward-jump labels, the buffer limit and the emitter lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "tests/x86/asm_check.h"
#include "x86/emitter.h"

using namespace x86test;

namespace {

std::string Nops(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "\n\tnop";
  return s;
}
void EmitNops(int n) {
  for (int i = 0; i < n; i++) X86::EmitByte(0x90);
}
// Lists keep their jumps until End: each list case gets a compilation of its own.
void NewCompilation() {
  uint8_t* p = X86::GetPointer();
  X86::End();
  X86::Begin(p);
}
std::string JumpText(int32_t condition, bool near, const char* target) {
  std::string mn = condition < 0 ? "jmp" : "j" + std::string(kCond[condition]);
  return (near ? "{disp32} " : "") + mn + " " + target;
}

TEST(X86Labels, ListAndSlotJumpsMatchAs) {
  AsmBatch b;
  for (int32_t cc = -1; cc < 16; cc++) {
    for (int gap : {0, 1, 10, 127, 128, 300}) {
      for (bool near : {false, true}) {
        if (!near && gap > 127) continue;
        b.Add(JumpText(cc, near, "9f") + Nops(gap) + "\n9:", [&] {
          NewCompilation();
          X86::JumpToLabelList(cc & 7, cc, near ? X86::JUMP_NEAR : 0);
          EmitNops(gap);
          EXPECT_EQ(X86::BindLabelList(cc & 7), 0);
        });
        b.Add(JumpText(cc, near, "9f") + Nops(gap) + "\n9:", [&] {
          X86::JumpToLabelSlot(cc + 20, cc, near ? X86::JUMP_NEAR : 0);
          EmitNops(gap);
          EXPECT_EQ(X86::BindLabelSlot(cc + 20), 0);
        });
      }
    }
  }
  // Several jumps of both sizes to one list, each with its own distance; the
  // near ones span more than 127 bytes.
  b.Add(JumpText(-1, true, "9f") + Nops(200) + "\n\t" + JumpText(X86::CC_E, false, "9f") + Nops(5) + "\n\t" +
            JumpText(X86::CC_NE, true, "9f") + Nops(7) + "\n\t" + JumpText(X86::CC_L, false, "9f") + Nops(2) + "\n9:",
        [] {
          NewCompilation();
          X86::JumpToLabelList(3, X86::JUMP_ALWAYS, X86::JUMP_NEAR);
          EmitNops(200);
          X86::JumpToLabelList(3, X86::CC_E, 0);
          EmitNops(5);
          X86::JumpToLabelList(3, X86::CC_NE, X86::JUMP_NEAR);
          EmitNops(7);
          X86::JumpToLabelList(3, X86::CC_L, 0);
          EmitNops(2);
          EXPECT_EQ(X86::BindLabelList(3), 0);
        });
  b.Check();
}

struct LabelFixture : ::testing::Test {
  std::vector<uint8_t> buf = std::vector<uint8_t>(1024, 0xCC);
  void SetUp() override { X86::Init(); }
  uint8_t* At(size_t i) { return buf.data() + i; }
};

TEST_F(LabelFixture, ShortJumpOutOfRangeIsAnErrorAndWritesNothing) {
  X86::Begin(buf.data());
  X86::JumpToLabelList(1, X86::CC_NE, 0);  // 0: 138 bytes from the target
  EmitNops(126);
  X86::JumpToLabelList(1, X86::CC_E, 0);   // 128: 10 bytes from it
  EmitNops(10);
  EXPECT_EQ(X86::BindLabelList(1), ERR_INTERNAL);
  EXPECT_EQ(X86::GetPointer(), At(140));
  EXPECT_EQ(buf[0], 0x75);
  EXPECT_EQ(buf[1], 0x00);
  EXPECT_EQ(buf[2], 0x90);
  EXPECT_EQ(buf[128], 0x74);
  EXPECT_EQ(buf[129], 10);
  EXPECT_EQ(buf[140], 0xCC);
  // 127 bytes are still in reach, 128 are not.
  X86::JumpToLabelSlot(4, X86::JUMP_ALWAYS, 0);  // 140
  EmitNops(127);
  EXPECT_EQ(X86::BindLabelSlot(4), 0);
  EXPECT_EQ(buf[140], 0xEB);
  EXPECT_EQ(buf[141], 127);
  X86::JumpToLabelSlot(5, X86::CC_B, 0);  // 269
  EmitNops(128);
  EXPECT_EQ(X86::BindLabelSlot(5), ERR_INTERNAL);
  EXPECT_EQ(buf[269], 0x72);
  EXPECT_EQ(buf[270], 0x00);
  X86::JumpToLabelSlot(6, X86::CC_B, 0);
  EXPECT_EQ(X86::BindLabelSlot(6), 0);
  EXPECT_EQ(X86::End(), ERR_INTERNAL);
  // The next compilation starts clean.
  X86::Begin(buf.data());
  EXPECT_EQ(X86::End(), 0);
}

TEST_F(LabelFixture, RebindingAndSlotReuse) {
  X86::Begin(buf.data());
  X86::JumpToLabelList(0, X86::JUMP_ALWAYS, X86::JUMP_NEAR);  // 0..4
  EmitNops(3);
  EXPECT_EQ(X86::BindLabelList(0), 0);
  EXPECT_EQ(0, memcmp(At(0), "\xE9\x03\x00\x00\x00", 5));  // a near request is never shortened
  EmitNops(4);
  EXPECT_EQ(X86::BindLabelList(0), 0);  // binding again re-patches to the new target
  EXPECT_EQ(buf[1], 7);
  // A second record in a slot replaces the first, which stays a placeholder.
  X86::JumpToLabelSlot(9, X86::CC_S, 0);  // 12
  X86::JumpToLabelSlot(9, X86::CC_NS, 0);  // 14
  EmitNops(1);
  EXPECT_EQ(X86::BindLabelSlot(9), 0);
  EXPECT_EQ(buf[12], 0x78);
  EXPECT_EQ(buf[13], 0x00);
  EXPECT_EQ(buf[14], 0x79);
  EXPECT_EQ(buf[15], 0x01);
  EXPECT_EQ(X86::End(), 0);
}

TEST_F(LabelFixture, LabelsDoNotReachIntoEarlierCompilations) {
  X86::Begin(buf.data());
  X86::JumpToLabelSlot(2, X86::CC_E, 0);
  X86::JumpToLabelList(2, X86::CC_NE, X86::JUMP_NEAR);  // never bound
  EmitNops(2);
  EXPECT_EQ(X86::BindLabelSlot(2), 0);
  EXPECT_EQ(X86::End(), 0);
  std::vector<uint8_t> first(buf.begin(), buf.begin() + 32);

  X86::Begin(At(100));
  EmitNops(9);
  EXPECT_EQ(X86::BindLabelSlot(2), 0);  // the slot's record belongs to the first compilation
  EXPECT_EQ(X86::BindLabelList(2), 0);  // the lists were emptied by End
  EXPECT_EQ(X86::GetPointer(), At(109));
  EXPECT_EQ(X86::End(), 0);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 32), first);
}

TEST_F(LabelFixture, LimitIsNeverWrittenPast) {
  // Each form at every distance from the limit: it is written whole or not
  // at all, and nothing at or past the limit changes.
  const void* a = (const void*)0x12345678;
  const std::function<void()> forms[] = {
      [] { X86::MovBaseDispImm(X86::ESP, 0x1000, 32, 0x11223344); },  // 11 bytes
      [=] { X86::AluMemImm32(X86::ALU_ADD, a, 16, 0x1234); },
      [] { X86::MovRegImm(X86::EAX, 1); },
      [] { X86::Ret(0); },
      [] { X86::JumpToLabelList(0, X86::CC_E, X86::JUMP_NEAR); },
      [] { X86::JumpToLabelSlot(0, X86::JUMP_ALWAYS, 0); },
      [] { X86::JccTo(X86::CC_E, 1000, 0); },
      [] { X86::CallRel(X86::GetPointer() + 100); },
      [=] { X86::MovssXmmBaseDisp(7, X86::ESP, -1000); },
      [=] { X86::ShufpdXmmMem(1, a, 3); },
      [=] { X86::FstpMem(a, X86::FREAL80); },
      [] { X86::FopPStiSt0(X86::FOP_SUB, 1); },
      [] { X86::EmitDword(0xDEADBEEF); },
      [] { X86::EmitByte(0x90); },
  };
  for (size_t f = 0; f < std::size(forms); f++) {
    std::vector<uint8_t> whole(32, 0xCC);
    X86::Begin(whole.data());
    forms[f]();
    size_t len = X86::GetPointer() - whole.data();
    X86::End();
    for (size_t room = 0; room <= 20; room++) {
      std::vector<uint8_t> b(48, 0xCC);
      X86::Begin(b.data(), b.data() + room);
      forms[f]();
      size_t n = X86::GetPointer() - b.data();
      bool over = X86::Overflowed() != 0;
      int32_t r = X86::End();
      SCOPED_TRACE("form " + std::to_string(f) + ", room " + std::to_string(room));
      for (size_t i = room; i < b.size(); i++) ASSERT_EQ(b[i], 0xCC) << "byte " << i;
      if (over) {
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(r, ERR_OUT_OF_MEMORY);
      } else {
        EXPECT_EQ(n, len);
        EXPECT_EQ(0, memcmp(b.data(), whole.data(), len));
        EXPECT_EQ(r, 0);
      }
      if (room >= X86::kMaxInstructionLength) {
        EXPECT_FALSE(over) << "the form had room";
      }
    }
  }
}

TEST_F(LabelFixture, OverrunStopsTheCompilation) {
  const size_t limit = 40;
  X86::Begin(buf.data(), At(limit));
  EXPECT_EQ(X86::RoomLeft(), limit);
  X86::JumpToLabelList(1, X86::CC_E, 0);
  int forms = 0;
  while (!X86::Overflowed() && forms < 100) {
    X86::MovRegImm(X86::ECX, 0x01020304);
    forms++;
  }
  ASSERT_TRUE(X86::Overflowed());
  uint8_t* stop = X86::GetPointer();
  EXPECT_LE(stop, At(limit));
  EXPECT_EQ((stop - At(2)) % 5, 0) << "only whole instructions before the stop";
  EXPECT_GE(stop + X86::kMaxInstructionLength, At(limit));
  EXPECT_EQ(X86::RoomLeft(), 0u);
  // The rest of the compilation writes nothing into the buffer, labels included.
  for (int i = 0; i < 50; i++) {
    X86::MovBaseDispImm(X86::EBP, 0x100, 32, -1);
    X86::JumpToLabelSlot(3, X86::CC_NE, X86::JUMP_NEAR);
    X86::EmitDword(0);
  }
  EXPECT_EQ(X86::BindLabelList(1), 0);
  EXPECT_EQ(X86::BindLabelSlot(3), 0);
  EXPECT_EQ(X86::GetPointer(), stop);
  EXPECT_EQ(buf[0], 0x74);
  EXPECT_EQ(buf[1], 0x00);  // its target was never reached
  EXPECT_EQ(X86::End(), ERR_OUT_OF_MEMORY);
  for (size_t i = stop - At(0); i < buf.size(); i++) ASSERT_EQ(buf[i], 0xCC) << "byte " << i;

  // Raw bytes fill the room exactly; a limit below the start leaves none.
  X86::Begin(At(500), At(503));
  EmitNops(3);
  EXPECT_FALSE(X86::Overflowed());
  EXPECT_EQ(X86::RoomLeft(), 0u);
  X86::EmitByte(0x90);
  EXPECT_TRUE(X86::Overflowed());
  EXPECT_EQ(X86::End(), ERR_OUT_OF_MEMORY);
  EXPECT_EQ(buf[503], 0xCC);
  X86::Begin(At(600), At(590));
  X86::Ret(0);
  EXPECT_EQ(X86::GetPointer(), At(600));
  EXPECT_EQ(X86::End(), ERR_OUT_OF_MEMORY);
  EXPECT_EQ(buf[600], 0xCC);
  // Without a limit nothing is reported.
  X86::Begin(At(700));
  EXPECT_EQ(X86::RoomLeft(), 0xFFFFFFFFu);
  X86::Ret(0);
  EXPECT_FALSE(X86::Overflowed());
  EXPECT_EQ(X86::End(), 0);
  EXPECT_EQ(buf[700], 0xC3);
}

TEST(X86Lock, SecondBeginWaitsForTheFirstEnd) {
  X86::Init();
  std::vector<uint8_t> a(64), b(64);
  std::atomic<int> stage{0};
  std::atomic<bool> secondInside{false};
  X86::Begin(a.data());
  std::thread t([&] {
    stage = 1;
    X86::Begin(b.data());
    secondInside = true;
    X86::Ret(0);
    X86::End();
  });
  while (stage.load() == 0) std::this_thread::yield();
  bool overlapped = false;
  for (int i = 0; i < 20; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    overlapped |= secondInside.load();
    X86::EmitByte(0x90);  // the emit pointer still belongs to this compilation
  }
  EXPECT_FALSE(overlapped) << "a second compilation started inside the first";
  EXPECT_EQ(X86::GetPointer(), a.data() + 20);
  X86::End();
  t.join();
  EXPECT_TRUE(secondInside.load());
  EXPECT_EQ(b[0], 0xC3);
  EXPECT_EQ(a[20], 0x00);
}

}  // namespace
