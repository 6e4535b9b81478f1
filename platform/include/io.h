// Low-level file calls of the C runtime, with the Microsoft flag values.
// Paths use '\' or '/'. Offsets are 64-bit inside; _lseek reports -1 with
// errno EOVERFLOW when the result does not fit a long.
// Text mode (the default unless _O_BINARY): _write turns "\n" into CR LF and
// returns the caller's count; _read turns CR LF into "\n" and stops at Ctrl-Z
// (0x1A), after which _eof reports 1.
#pragma once
#include "zp_types.h"
#include <cstdint>

#define _O_RDONLY 0x0000
#define _O_WRONLY 0x0001
#define _O_RDWR 0x0002
#define _O_APPEND 0x0008
#define _O_CREAT 0x0100
#define _O_TRUNC 0x0200
#define _O_EXCL 0x0400
#define _O_TEXT 0x4000
#define _O_BINARY 0x8000

#define _S_IREAD 0x0100
#define _S_IWRITE 0x0080

// Origins of _lseek (the host values, which Microsoft shares).
#ifndef SEEK_SET
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif

// -1 with errno on failure. The descriptor is a host descriptor.
int _open(const char* path, int oflag, int pmode = 0);
int _read(int fd, void* buffer, unsigned int count);
int _write(int fd, const void* buffer, unsigned int count);
long _lseek(int fd, long offset, int origin);
long long _lseeki64(int fd, long long offset, int origin);
int _close(int fd);
// 1 at end of file, 0 before it, -1 for a bad descriptor.
int _eof(int fd);
