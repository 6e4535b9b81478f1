// Reference-counted byte string: one pointer to a heap block
// {int32 refCount; int32 length; bytes; NUL}. The null handle is the empty text.
// Counts are plain integers: a string and its shares belong to one thread at a time.
#pragma once
#include <cstdint>

class RefString {
public:
  constexpr RefString() : block(nullptr) {}
  RefString(const char* text);  // "" and nullptr give the empty string
  RefString(const RefString& other);
  RefString(RefString&& other) noexcept : block(other.block) { other.block = nullptr; }
  ~RefString() { Release(); }
  RefString& operator=(const RefString& other) { Assign(other); return *this; }
  RefString& operator=(RefString&& other) noexcept;
  RefString& operator=(const char* text) { AssignCStr(text); return *this; }

  // Construction and release (Init* drop the current value first).
  void InitEmpty();
  void InitCopy(const RefString& other);
  void InitFromCStr(const char* text);
  void Release();
  RefString Clone() const;
  // A new string of n bytes from p (the empty string for n <= 0).
  static RefString FromBytes(const char* p, int32_t n);

  // Assignment and building.
  RefString Assign(const RefString& other);
  RefString AssignCStr(const char* text);
  static RefString Concat(const RefString& a, const RefString& b);
  static RefString ConcatCStr(const RefString& a, const char* text);
  static RefString PrependCStr(const char* text, const RefString& a);
  static RefString FromChar(char ch);
  static RefString ConcatChar(const RefString& a, char c);
  RefString Append(const RefString& other);
  RefString AppendCStr(const char* text);
  RefString AppendChar(char c);

  // Queries. Bytes count as signed 8-bit values.
  int32_t Length() const { return block ? reinterpret_cast<const int32_t*>(block)[1] : 0; }
  const char* CStr() const { return block ? block + 8 : ""; }
  int32_t CharAt(int32_t i) const { return static_cast<int8_t>(block[8 + i]); }
  bool IsEmpty() const { return block == nullptr; }
  int32_t Equals(const RefString& other) const;
  int32_t EqualsCStr(const char* text) const;
  int32_t Compare(const RefString& other, int32_t caseSensitive = 1) const;
  int32_t CompareCStr(const char* text, int32_t caseSensitive = 1) const;
  int32_t Find(const RefString& needle, int32_t caseSensitive = 1) const;
  int32_t FindCStr(const char* text, int32_t caseSensitive = 1) const;

  // Substrings and changes.
  RefString Left(int32_t n) const;
  RefString Right(int32_t n) const;
  RefString Mid(int32_t pos, int32_t n) const;
  RefString TrimLeft() const;
  RefString TrimRight() const;
  RefString Trim() const;
  void Resize(int32_t n);
  int32_t Fill(char c, int32_t pos, int32_t n);

  // Reference count of the block (0 for the empty string).
  int32_t ShareCount() const { return block ? reinterpret_cast<const int32_t*>(block)[0] : 0; }
  // Address of the block, to tell shares from copies.
  const void* Handle() const { return block; }

private:
  // Takes over a block that already carries its count of 1.
  static RefString Adopt(char* block) {
    RefString s;
    s.block = block;
    return s;
  }
  char* block;  // refCount at +0, length at +4, text at +8
};

RefString operator+(const RefString& a, const RefString& b);
RefString operator+(const RefString& a, const char* text);
RefString operator+(const char* text, const RefString& a);
RefString operator+(const RefString& a, char c);
RefString operator+(char c, const RefString& a);
inline RefString& operator+=(RefString& a, const RefString& b) { a.Append(b); return a; }
inline RefString& operator+=(RefString& a, const char* text) { a.AppendCStr(text); return a; }
inline RefString& operator+=(RefString& a, char c) { a.AppendChar(c); return a; }
inline bool operator==(const RefString& a, const RefString& b) { return a.Equals(b) != 0; }
inline bool operator==(const RefString& a, const char* text) { return a.EqualsCStr(text) != 0; }
inline bool operator!=(const RefString& a, const RefString& b) { return a.Equals(b) == 0; }
inline bool operator!=(const RefString& a, const char* text) { return a.EqualsCStr(text) == 0; }
