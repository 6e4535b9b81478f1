// Basic Windows types with the sizes the program relies on (i686).
#pragma once
#include <cstdint>
#include <cstddef>

// Gives the code its Windows type names as plain typedefs, opaque handle pointers and a few small
// structs. The integer widths follow from the i686 compiler, where long and pointers take 32 bits,
// so a handle or pointer fits in a WPARAM or LPARAM.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef unsigned long DWORD;   // 32 bits on i686
typedef long LONG;
typedef unsigned int UINT;
typedef int INT;
typedef long long LONGLONG;
typedef unsigned long long ULONGLONG;
typedef char CHAR;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* HANDLE;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef long HRESULT;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef unsigned long ULONG;
typedef short SHORT;
typedef unsigned short USHORT;
typedef BYTE* LPBYTE;
typedef void* PVOID;
typedef size_t SIZE_T;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;

// Each handle type points to its own undefined struct, so the compiler rejects an HMENU passed
// where an HWND is expected.
struct HWND__; typedef HWND__* HWND;
struct HINSTANCE__; typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HMENU__; typedef HMENU__* HMENU;
struct HFONT__; typedef HFONT__* HFONT;
struct HDC__; typedef HDC__* HDC;
struct HBITMAP__; typedef HBITMAP__* HBITMAP;
struct HBRUSH__; typedef HBRUSH__* HBRUSH;
struct HICON__; typedef HICON__* HICON;
struct HCURSOR__; typedef HCURSOR__* HCURSOR;
typedef void* HGDIOBJ;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
#define WINAPI
#define CALLBACK
#define INFINITE 0xFFFFFFFFu

// Both views share the same 8 bytes, low half first on little-endian i686: QuadPart 0x100000002
// reads as HighPart 1 and LowPart 2.
typedef union _LARGE_INTEGER {
  struct { DWORD LowPart; LONG HighPart; };
  LONGLONG QuadPart;
} LARGE_INTEGER;

typedef struct tagPOINT { LONG x, y; } POINT;
typedef struct tagRECT { LONG left, top, right, bottom; } RECT;
typedef struct tagSIZE { LONG cx, cy; } SIZE;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG;
