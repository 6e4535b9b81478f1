// The process entry of a program written against WinMain: include this header
// in exactly one source file of the program (not of a library or a test).
#pragma once
#include "windows.h"

int main(int argc, char** argv) { return zp::RunWinMain(argc, argv, &WinMain); }
