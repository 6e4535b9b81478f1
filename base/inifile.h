// Settings files: sections of key = value lines, all kept as RefStrings.
// Section and key lookups ignore case.
#pragma once
#include "base/ptrarray.h"
#include "base/refstring.h"
#include <cstdint>

struct IniEntry {
  RefString key;
  RefString value;
};

struct IniSection {
  RefString name;
  PtrArray entries;  // IniEntry*, owned, in order of first appearance

  IniSection() = default;
  ~IniSection();
  IniSection(const IniSection&) = delete;
  IniSection& operator=(const IniSection&) = delete;

  IniEntry* EntryAt(int32_t i) const { return static_cast<IniEntry*>(entries.At(i)); }
  int32_t FindKey(const RefString& key) const;
  // Index of the entry set, or ERR_OUT_OF_MEMORY.
  int32_t SetValue(const RefString& key, const RefString& value);
  void DeleteEntryAt(int32_t i);
  void DeleteKey(const RefString& key);
};

class IniFile {
public:
  int32_t lineCount = 0;
  PtrArray sections;  // IniSection*, owned, in order of first appearance
  int32_t currentSection = -1;

  IniFile() = default;
  ~IniFile() { Destroy(); }
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  IniSection* SectionAt(int32_t i) const { return static_cast<IniSection*>(sections.At(i)); }
  // 0; -1012 cannot open; -1013 read error; -1006 first malformed line (earlier lines kept).
  int32_t Load(const RefString& path);
  int32_t ParseLine(const RefString& line);
  // -1 empty; 1 bad first byte; i + 1 bad byte i; 0 valid.
  static int32_t CheckName(const RefString& name);
  int32_t FindSection(const RefString& name) const;
  // Index of the section made current (appended when absent), or ERR_OUT_OF_MEMORY.
  int32_t SelectSection(const RefString& name);
  // currentSection follows the sections it indexed; -1 when it was the one deleted.
  void DeleteSectionAt(int32_t i);
  void DeleteSection(const RefString& name);
  void Clear();
  void Destroy();
  // line + "\n": 0, or -1014 on a short write.
  static int32_t WriteLine(int fd, const RefString& line);
  // Writes path + ".tmp" and puts it in place of path only when complete:
  // 0; -1011 cannot create; -1014 short write or the file could not be replaced.
  int32_t Save(const RefString& path);
};
