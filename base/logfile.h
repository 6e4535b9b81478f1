// Time-stamped text log ("Dziennik.txt"). Open, Write, Close and SetFileName
// take the log's lock, so any thread may write.
#pragma once
#include "base/refstring.h"
#include <cstdint>
#include <mutex>

class LogFile {
public:
  LogFile();
  LogFile(const RefString& name, int32_t mask);  // LogFileWithName
  static LogFile LogFileWithName(const RefString& name, int32_t mask) { return LogFile(name, mask); }
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Bit 0 switches writing on; 0x40 adds 0x20, 0x20 adds 0x10, 0x10 adds 8, 8 adds 4.
  void SetLevel(int32_t mask);
  int32_t SetFileName(const RefString& name);  // -1005 while open
  int32_t Open();
  // Written when bit 0 is on and (level & mask or level has bit 1): "<date time> > module: text".
  int32_t Write(const RefString& module, int32_t level, const RefString& text);
  int32_t Close();
  void Destroy();

  RefString FileName() const;
  int32_t LevelMask() const { return levelMask; }
  bool IsOpen() const { return fd >= 0; }

private:
  RefString fileName;
  int32_t fd;
  int32_t levelMask;
  mutable std::mutex lock;
};
