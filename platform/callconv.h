// The calling convention of the C functions that closed libraries export
// to us (the card-terminal gateway): __stdcall on 32-bit Windows, the
// platform's default C convention everywhere else. Plain macro.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define TARNEX_STDCALL __stdcall
#else
#define TARNEX_STDCALL
#endif
