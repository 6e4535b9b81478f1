/*
 * Reads, edits and writes settings held as a list of sections, each with its own list of entries.
 * Load cuts a file into lines and hands them to ParseLine, which selects a section or sets a key
 * in the current one. Save walks both lists in order into a temporary file that then takes the old
 * one's place. Comment lines are skipped, not stored, so a file that is loaded and saved again
 * loses them.
 */
#include "base/inifile.h"

#include "base/errors.h"
#include "base/text.h"

#include <io.h>
#include <zp_kernel.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

// The pending line of IniFile::Load; grows by doubling so long lines cost linear time.
struct LineBuffer {
  char* data = nullptr;
  int32_t size = 0;
  int32_t capacity = 0;
  ~LineBuffer() { std::free(data); }
  bool Append(const char* p, int32_t n) {
    if (n <= 0) return true;
    if (size + n > capacity) {
      // Kept in 64 bits so that doubling cannot overflow. With 200 bytes held and 100 more to add,
      // 256 becomes 512; the largest capacity reached is 2^30, since the next doubling passes the
      // limit below.
      int64_t want = capacity ? capacity : 256;
      while (want < static_cast<int64_t>(size) + n) want *= 2;
      if (want > 0x7FFFFFF0) return false;
      void* q = std::realloc(data, static_cast<size_t>(want));
      if (!q) return false;
      data = static_cast<char*>(q);
      capacity = static_cast<int32_t>(want);
    }
    std::memcpy(data + size, p, n);
    size += n;
    return true;
  }
  // The text of a line ends at its first NUL byte.
  RefString Take() {
    const void* nul = size ? std::memchr(data, 0, size) : nullptr;
    int32_t n = nul ? static_cast<int32_t>(static_cast<const char*>(nul) - data) : size;
    // Only the size is reset; the block is reused for the next line.
    size = 0;
    return RefString::FromBytes(data, n);
  }
};

// The signed cast makes bytes 0x80 to 0xFF negative, so they are refused along with control bytes
// and the space.
inline bool BadNameByte(char c) { return static_cast<int8_t>(c) <= 0x20; }

}  // namespace

IniSection::~IniSection() {
  // Goes from the end so that no Erase has to shift entries.
  for (int32_t i = entries.count - 1; i >= 0; --i) DeleteEntryAt(i);
}

int32_t IniSection::FindKey(const RefString& key) const {
  for (int32_t i = 0; i < entries.count; ++i)
    if (EntryAt(i)->key.Compare(key, 0) == 0) return i;
  return -1;
}

int32_t IniSection::SetValue(const RefString& key, const RefString& value) {
  int32_t i = FindKey(key);
  if (i >= 0) {
    // A repeated key keeps its place and its first spelling; only the value changes.
    EntryAt(i)->value = value;
    return i;
  }
  IniEntry* e = new (std::nothrow) IniEntry{key, value};
  if (!e) return ERR_OUT_OF_MEMORY;
  i = entries.Push(e);
  if (i < 0) {
    delete e;
    return ERR_OUT_OF_MEMORY;
  }
  return i;
}

void IniSection::DeleteEntryAt(int32_t i) {
  delete EntryAt(i);
  entries.Erase(i);
}

void IniSection::DeleteKey(const RefString& key) {
  int32_t i = FindKey(key);
  if (i >= 0) DeleteEntryAt(i);
}

int32_t IniFile::CheckName(const RefString& name) {
  int32_t n = name.Length();
  if (n == 0) return -1;
  const char* p = name.CStr();
  if (BadNameByte(p[0]) || (p[0] >= '0' && p[0] <= '9')) return 1;
  // "a b" fails at i = 1 and gives 2. Digits are barred only as the first byte.
  for (int32_t i = 1; i < n; ++i)
    if (BadNameByte(p[i])) return i + 1;
  return 0;
}

int32_t IniFile::FindSection(const RefString& name) const {
  for (int32_t i = 0; i < sections.count; ++i)
    if (SectionAt(i)->name.Compare(name, 0) == 0) return i;
  return -1;
}

int32_t IniFile::SelectSection(const RefString& name) {
  // Looked up even with no current section: a second section of the same name
  // would be shadowed by the first in every lookup.
  int32_t i = FindSection(name);
  if (i < 0) {
    IniSection* s = new (std::nothrow) IniSection;
    if (!s) return ERR_OUT_OF_MEMORY;
    s->name = name;
    i = sections.Push(s);
    if (i < 0) {
      delete s;
      return ERR_OUT_OF_MEMORY;
    }
  }
  currentSection = i;
  return i;
}

void IniFile::DeleteSectionAt(int32_t i) {
  delete SectionAt(i);
  sections.Erase(i);
  // Later sections have moved down by one: with 3 current, deleting 1 makes 2 current.
  if (currentSection == i) currentSection = -1;
  else if (currentSection > i) --currentSection;
}

void IniFile::DeleteSection(const RefString& name) {
  int32_t i = FindSection(name);
  if (i >= 0) DeleteSectionAt(i);
}

void IniFile::Clear() {
  for (int32_t i = sections.count - 1; i >= 0; --i) DeleteSectionAt(i);
  lineCount = 0;
  currentSection = -1;
}

void IniFile::Destroy() {
  Clear();
  sections.Clear();
}

int32_t IniFile::ParseLine(const RefString& line) {
  ++lineCount;
  RefString t = line.Trim();
  int32_t n = t.Length();
  if (n == 0 || t.CharAt(0) == '#' || t.CharAt(0) == ';') return 0;
  if (n >= 2 && t.CharAt(0) == '[' && t.CharAt(n - 1) == ']') {
    RefString name = t.Mid(1, n - 2);
    if (name.Length() != 0 && CheckName(name) != 0) return ERR_DATA;
    int32_t r = SelectSection(name);
    return r < 0 ? r : 0;
  }
  // The first '=' splits the line, so "a = b = c" gives key "a" and value "b = c".
  int32_t eq = t.FindCStr("=");
  if (eq < 0) return ERR_DATA;
  RefString key = t.Left(eq).Trim();
  if (CheckName(key) != 0) return ERR_DATA;
  RefString value = t.Mid(eq + 1, n).Trim();
  if (currentSection < 0) {
    // Keys met while no section is current go to the one with the empty name, which Save writes as
    // "[]" and the branch above accepts.
    int32_t r = SelectSection(RefString());
    if (r < 0) return r;
  }
  int32_t r = SectionAt(currentSection)->SetValue(key, value);
  return r < 0 ? r : 0;
}

// Adds to what is already held: neither the sections nor lineCount are cleared first.
int32_t IniFile::Load(const RefString& path) {
  int fd = _open(path.CStr(), _O_RDONLY | _O_TEXT);
  if (fd < 0) return ERR_FILE_OPEN;
  char buf[1024];
  LineBuffer pending;
  int32_t result = 0;
  for (;;) {
    int n = _read(fd, buf, sizeof buf);
    if (n < 0) {
      result = ERR_READ;
      break;
    }
    if (n == 0) break;  // end of file, or a Ctrl-Z in text mode
    int32_t start = 0;
    while (start < n) {
      const void* lf = std::memchr(buf + start, '\n', n - start);
      int32_t stop = lf ? static_cast<int32_t>(static_cast<const char*>(lf) - buf) : n;
      // A line may span several reads; its first part waits in pending until the LF turns up.
      if (!pending.Append(buf + start, stop - start)) {
        result = ERR_OUT_OF_MEMORY;
        break;
      }
      if (!lf) break;
      result = ParseLine(pending.Take());
      if (result < 0) break;
      start = stop + 1;
    }
    if (result < 0 || _eof(fd) == 1) break;
  }
  // The last line may lack an LF. After a final LF this parses an empty line, which sets nothing
  // but is counted: "a=1\n" adds 2 to lineCount.
  if (result == 0) result = ParseLine(pending.Take());
  _close(fd);
  return result < 0 ? result : 0;
}

int32_t IniFile::WriteLine(int fd, const RefString& line) {
  RefString text = line + '\n';
  // The CR that text mode adds is not part of _write's result, so a full write still equals the
  // length.
  int n = _write(fd, text.CStr(), static_cast<unsigned int>(text.Length()));
  return n == text.Length() ? 0 : ERR_WRITE;
}

int32_t IniFile::Save(const RefString& path) {
  // The old file is replaced only by a completely written new one.
  RefString tmp = path + ".tmp";
  int fd = _open(tmp.CStr(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, _S_IREAD | _S_IWRITE);
  if (fd < 0) return ERR_FILE_CREATE;
  int32_t r = WriteLine(fd, "#");
  if (r == 0) r = WriteLine(fd, "# " + Text::FormatDateTime(time(nullptr)));
  if (r == 0) r = WriteLine(fd, "#");
  for (int32_t i = 0; r == 0 && i < sections.count; ++i) {
    IniSection* s = SectionAt(i);
    r = WriteLine(fd, RefString());
    if (r == 0) r = WriteLine(fd, "[" + s->name + "]");
    for (int32_t k = 0; r == 0 && k < s->entries.count; ++k) {
      IniEntry* e = s->EntryAt(k);
      r = WriteLine(fd, e->key + " = " + e->value);
    }
  }
  // _close stands first in the condition so that it runs after an error too. The file has to be
  // closed before it is put in place, and a failed close counts as a write error unless an earlier
  // error is already held.
  if (_close(fd) != 0 && r == 0) r = ERR_WRITE;
  if (r == 0 && zp::ReplaceFile(tmp.CStr(), path.CStr()) != 0) r = ERR_WRITE;
  if (r != 0) std::remove(zp::HostPath(tmp.CStr()).c_str());
  return r;
}
