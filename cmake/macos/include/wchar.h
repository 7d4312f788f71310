/* <wchar.h> for macOS builds: the types (Darwin's sizes) and the wide
   string functions the C++ headers wrap. */
#ifndef VANTORELLE_MACOS_WCHAR_H
#define VANTORELLE_MACOS_WCHAR_H
#include <stddef.h>

typedef int wint_t;
/* The long long member gives the 128 opaque bytes 8-byte alignment. */
typedef union {
  char __mbstate8[128];
  long long _mbstateL;
} mbstate_t;
#define WEOF ((wint_t)-1)
/* Written as a subtraction because 2147483648 does not fit an int, so negating it would yield a
   long. */
#define WCHAR_MIN (-2147483647 - 1)
#define WCHAR_MAX 2147483647

#ifdef __cplusplus
extern "C" {
#endif
size_t wcslen(const wchar_t*);
int wcscmp(const wchar_t*, const wchar_t*);
wchar_t* wcschr(const wchar_t*, wchar_t);
wchar_t* wcsrchr(const wchar_t*, wchar_t);
wchar_t* wcspbrk(const wchar_t*, const wchar_t*);
wchar_t* wcsstr(const wchar_t*, const wchar_t*);
wchar_t* wmemchr(const wchar_t*, wchar_t, size_t);
int wmemcmp(const wchar_t*, const wchar_t*, size_t);
/* Counts are in wchar_t elements, not bytes: with Darwin's 4-byte wchar_t, a count of 4 copies 16
   bytes. */
wchar_t* wmemcpy(wchar_t*, const wchar_t*, size_t);
wchar_t* wmemmove(wchar_t*, const wchar_t*, size_t);
wchar_t* wmemset(wchar_t*, wchar_t, size_t);
#ifdef __cplusplus
}
#endif

#endif
