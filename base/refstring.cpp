/*
 * Implements a reference-counted byte string whose copies share one heap block until one of them
 * changes. Text-building methods gather their bytes through BlockFrom, which gets its storage from
 * NewBlock, and Adopt wraps the result without raising the count. The empty text is a null handle
 * rather than a zero-length block, so a non-null block holds at least one byte and CharAt(0) is
 * valid on it. Mutators build the replacement first, then Release the old block and store the new
 * one; Fill is the one that writes in place, after detaching from other holders.
 */
#include "base/refstring.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

inline int32_t& RefCount(char* block) { return reinterpret_cast<int32_t*>(block)[0]; }

// One block of length + 9 bytes with count 1; the text bytes are left to the caller.
char* NewBlock(int32_t length) {
  // The 9 extra bytes are the two 4-byte header fields and the closing NUL, so a 2-byte text takes
  // 11 bytes.
  char* block = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 9));
  if (!block) {
    std::fputs("RefString: out of memory\n", stderr);
    std::abort();
  }
  reinterpret_cast<int32_t*>(block)[0] = 1;
  reinterpret_cast<int32_t*>(block)[1] = length;
  block[8 + length] = 0;
  return block;
}

// Joins two byte runs into a fresh block. A total of zero gives null, which keeps the empty text
// in its single form; a run of length 0 may have a null pointer because it is not read.
char* BlockFrom(const char* a, int32_t na, const char* b, int32_t nb) {
  if (na + nb <= 0) return nullptr;
  char* block = NewBlock(na + nb);
  if (na) std::memcpy(block + 8, a, na);
  if (nb) std::memcpy(block + 8 + na, b, nb);
  return block;
}

// tolower needs a value in the unsigned char range, so the byte is widened that way and then
// turned back into the signed value the comparisons use.
inline int32_t Lower(int32_t signedByte) {
  return static_cast<int8_t>(std::tolower(static_cast<unsigned char>(signedByte)));
}

// The signed view makes bytes from 0x80 up negative, so they count as blank along with the control
// characters and the space.
inline bool IsBlank(char c) { return static_cast<int8_t>(c) <= 0x20; }

int32_t CStrLength(const char* text) { return text ? static_cast<int32_t>(std::strlen(text)) : 0; }

}  // namespace

static_assert(sizeof(RefString) == sizeof(char*), "RefString is one pointer");

RefString::RefString(const char* text) : block(BlockFrom(text, CStrLength(text), nullptr, 0)) {}

// Shares the block instead of copying the text; the raised count is matched by the Release in the
// destructor.
RefString::RefString(const RefString& other) : block(other.block) {
  if (block) ++RefCount(block);
}

// Takes over the other handle without touching the count. The self check matters because Release
// would otherwise drop the very block being moved.
RefString& RefString::operator=(RefString&& other) noexcept {
  if (this != &other) {
    Release();
    block = other.block;
    other.block = nullptr;
  }
  return *this;
}

void RefString::InitEmpty() { Release(); }

void RefString::InitCopy(const RefString& other) { Assign(other); }

void RefString::InitFromCStr(const char* text) { AssignCStr(text); }

// Frees the block when the last holder lets go. The handle is nulled in either case, so a second
// call does nothing.
void RefString::Release() {
  if (block && --RefCount(block) == 0) std::free(block);
  block = nullptr;
}

// Copies the bytes into a block with its own count of 1, where the copy constructor would only
// share.
RefString RefString::Clone() const {
  return Adopt(BlockFrom(CStr(), Length(), nullptr, 0));
}

RefString RefString::FromBytes(const char* p, int32_t n) {
  return Adopt(n > 0 ? BlockFrom(p, n, nullptr, 0) : nullptr);
}

// Does nothing when both handles already share a block. The result is returned by value, so it is
// one more share that lasts until the caller's temporary goes away.
RefString RefString::Assign(const RefString& other) {
  if (this != &other && block != other.block) {
    char* b = other.block;
    if (b) ++RefCount(b);
    Release();
    block = b;
  }
  return *this;
}

RefString RefString::AssignCStr(const char* text) {
  // Assigning a string's own text is a no-op. A pointer further inside the block also works,
  // because the copy is made before the old block is released.
  if (!block || text != block + 8) {
    char* b = BlockFrom(text, CStrLength(text), nullptr, 0);
    Release();
    block = b;
  }
  return *this;
}

// With one side empty the other is returned as a share, so no bytes are copied.
RefString RefString::Concat(const RefString& a, const RefString& b) {
  if (!a.block) return b;
  if (!b.block) return a;
  return Adopt(BlockFrom(a.CStr(), a.Length(), b.CStr(), b.Length()));
}

RefString RefString::ConcatCStr(const RefString& a, const char* text) {
  int32_t n = CStrLength(text);
  if (n == 0) return a;
  return Adopt(BlockFrom(a.CStr(), a.Length(), text, n));
}

RefString RefString::PrependCStr(const char* text, const RefString& a) {
  int32_t n = CStrLength(text);
  if (n == 0) return a;
  return Adopt(BlockFrom(text, n, a.CStr(), a.Length()));
}

RefString RefString::FromChar(char ch) {
  return Adopt(ch ? BlockFrom(&ch, 1, nullptr, 0) : nullptr);
}

RefString RefString::ConcatChar(const RefString& a, char c) {
  if (c == 0) return a;
  return Adopt(BlockFrom(a.CStr(), a.Length(), &c, 1));
}

RefString RefString::Append(const RefString& other) {
  if (!other.block) return *this;
  // An empty target takes a share of the other block instead of copying it.
  if (!block) return Assign(other);
  // Built before the release: other may be this very string.
  char* b = BlockFrom(CStr(), Length(), other.CStr(), other.Length());
  Release();
  block = b;
  return *this;
}

RefString RefString::AppendCStr(const char* text) {
  int32_t n = CStrLength(text);
  if (n == 0) return *this;
  char* b = BlockFrom(CStr(), Length(), text, n);
  // Released only after the copy, since text may point into this string's own block.
  Release();
  block = b;
  return *this;
}

// Each call allocates and copies the whole text, even for an unshared string, so a long run of
// single appends has quadratic cost. A zero character adds nothing.
RefString RefString::AppendChar(char c) {
  if (c == 0) return *this;
  char* b = BlockFrom(CStr(), Length(), &c, 1);
  Release();
  block = b;
  return *this;
}

int32_t RefString::Equals(const RefString& other) const {
  if (this == &other || block == other.block) return 1;
  if (!block || !other.block) return 0;
  int32_t n = Length();
  // Stored lengths are compared first, so memcmp stays inside both blocks and embedded NULs take
  // part in the comparison.
  if (n != other.Length()) return 0;
  return std::memcmp(CStr(), other.CStr(), n) == 0 ? 1 : 0;
}

int32_t RefString::EqualsCStr(const char* text) const {
  if (!block) return (!text || !*text) ? 1 : 0;
  if (!text) return 0;
  if (text == block + 8) return 1;
  int32_t n = Length();
  const char* p = CStr();
  // The test for a NUL in text ends the loop at its terminator, so a shorter text is not read past
  // its end. The final check then rejects a longer one.
  for (int32_t i = 0; i < n; ++i)
    if (text[i] != p[i] || text[i] == 0) return 0;
  return text[n] == 0 ? 1 : 0;
}

namespace {

// Steps 3 and 4 of the comparison, over two byte runs.
int32_t CompareBytes(const char* a, int32_t na, const char* b, int32_t nb, int32_t caseSensitive) {
  int32_t n = na < nb ? na : nb;
  for (int32_t i = 0; i < n; ++i) {
    int32_t x = static_cast<int8_t>(a[i]);
    int32_t y = static_cast<int8_t>(b[i]);
    if (!caseSensitive) {
      x = Lower(x);
      y = Lower(y);
    }
    if (x != y) return x - y;
  }
  // When the common part matches, the longer side decides with its first extra byte, unfolded:
  // "abc" against "ab" gives 99, the value of 'c', and the reverse gives -99.
  if (na > nb) return static_cast<int8_t>(a[n]);
  if (nb > na) return -static_cast<int8_t>(b[n]);
  return 0;
}

}  // namespace

int32_t RefString::Compare(const RefString& other, int32_t caseSensitive) const {
  if (this == &other || block == other.block) return 0;
  // The handles differ at this point, so if one is null the other has a first byte to read. That
  // byte gives the result, as if the empty side ended at once.
  if (!block) return -other.CharAt(0);
  if (!other.block) return CharAt(0);
  return CompareBytes(CStr(), Length(), other.CStr(), other.Length(), caseSensitive);
}

int32_t RefString::CompareCStr(const char* text, int32_t caseSensitive) const {
  if (!text || !*text) return block ? CharAt(0) : 0;
  if (!block) return -static_cast<int8_t>(text[0]);
  if (text == block + 8) return 0;
  return CompareBytes(CStr(), Length(), text, CStrLength(text), caseSensitive);
}

namespace {

int32_t FindBytes(const char* hay, int32_t nh, const char* needle, int32_t nn, int32_t caseSensitive) {
  // An empty needle is never found. Rejecting a needle longer than the text also keeps nh - nn
  // from going negative below.
  if (nh == 0 || nn == 0 || nn > nh) return -1;
  int32_t first = static_cast<int8_t>(needle[0]);
  if (!caseSensitive) first = Lower(first);
  // Only positions that leave room for the whole needle are tried; the first byte is checked alone
  // before the inner loop compares the rest from k = 1.
  for (int32_t i = 0; i <= nh - nn; ++i) {
    int32_t c = static_cast<int8_t>(hay[i]);
    if (!caseSensitive) c = Lower(c);
    if (c != first) continue;
    int32_t k = 1;
    for (; k < nn; ++k) {
      int32_t x = static_cast<int8_t>(hay[i + k]);
      int32_t y = static_cast<int8_t>(needle[k]);
      if (!caseSensitive) {
        x = Lower(x);
        y = Lower(y);
      }
      if (x != y) break;
    }
    if (k == nn) return i;
  }
  return -1;
}

}  // namespace

int32_t RefString::Find(const RefString& needle, int32_t caseSensitive) const {
  return FindBytes(CStr(), Length(), needle.CStr(), needle.Length(), caseSensitive);
}

int32_t RefString::FindCStr(const char* text, int32_t caseSensitive) const {
  if (!text || !*text) return -1;
  if (block && text == block + 8) return 0;
  return FindBytes(CStr(), Length(), text, CStrLength(text), caseSensitive);
}

RefString RefString::Left(int32_t n) const {
  if (n >= Length()) return *this;
  if (n <= 0) return RefString();
  return FromBytes(CStr(), n);
}

RefString RefString::Right(int32_t n) const {
  int32_t len = Length();
  if (n >= len) return *this;
  if (n <= 0) return RefString();
  return FromBytes(CStr() + len - n, n);
}

RefString RefString::Mid(int32_t pos, int32_t n) const {
  int32_t len = Length();
  // A negative start moves to 0 without shortening n, so Mid(-2, 3) of "hello" is "hel".
  if (pos < 0) pos = 0;
  if (pos >= len || n <= 0) return RefString();
  // Written as a subtraction because pos + n could overflow for a large n.
  if (n > len - pos) n = len - pos;
  if (pos == 0 && n == len) return *this;
  return FromBytes(CStr() + pos, n);
}

RefString RefString::TrimLeft() const {
  int32_t len = Length();
  const char* p = CStr();
  int32_t i = 0;
  while (i < len && IsBlank(p[i])) ++i;
  if (i == 0) return *this;
  return FromBytes(p + i, len - i);
}

RefString RefString::TrimRight() const {
  int32_t len = Length();
  const char* p = CStr();
  int32_t n = len;
  while (n > 0 && IsBlank(p[n - 1])) --n;
  if (n == len) return *this;
  return FromBytes(p, n);
}

RefString RefString::Trim() const { return TrimLeft().TrimRight(); }

// Cuts the text or pads it with spaces: "abc" resized to 5 gains two spaces, to 2 it becomes "ab".
// A changed length always gets a new block, so other holders keep their text.
void RefString::Resize(int32_t n) {
  int32_t len = Length();
  if (n <= 0) {
    Release();
    return;
  }
  if (n == len) return;
  char* b = NewBlock(n);
  int32_t keep = len < n ? len : n;
  if (keep) std::memcpy(b + 8, CStr(), keep);
  if (n > keep) std::memset(b + 8 + keep, 0x20, n - keep);
  Release();
  block = b;
}

// Overwrites up to n bytes from pos and returns how many were set. The range is clipped to the
// end, so the length never changes.
int32_t RefString::Fill(char c, int32_t pos, int32_t n) {
  int32_t len = Length();
  if (!block || pos < 0 || pos >= len || n <= 0) return 0;
  if (n > len - pos) n = len - pos;
  if (RefCount(block) > 1) {
    // Copy on write: the other holders keep their text.
    char* b = BlockFrom(block + 8, len, nullptr, 0);
    Release();
    block = b;
  }
  std::memset(block + 8 + pos, c, n);
  return n;
}

RefString operator+(const RefString& a, const RefString& b) { return RefString::Concat(a, b); }
RefString operator+(const RefString& a, const char* text) { return RefString::ConcatCStr(a, text); }
RefString operator+(const char* text, const RefString& a) { return RefString::PrependCStr(text, a); }
RefString operator+(const RefString& a, char c) { return RefString::ConcatChar(a, c); }
// FromChar gives the empty string for a zero character, and Concat then returns a share of a.
RefString operator+(char c, const RefString& a) { return RefString::Concat(RefString::FromChar(c), a); }
