/* <stdio.h> for macOS builds: the stream type (Darwin's tag) for the C++
   headers; the plug-ins print nothing. remove and rename keep the C++
   headers' using-declarations from clashing with std::remove. */
#ifndef VANTORELLE_MACOS_STDIO_H
#define VANTORELLE_MACOS_STDIO_H
#include <stddef.h>
#include <stdarg.h>

typedef struct __sFILE FILE;
#define EOF (-1)

#ifdef __cplusplus
extern "C" {
#endif
int snprintf(char*, size_t, const char*, ...);
int vsnprintf(char*, size_t, const char*, va_list);
int remove(const char*);
int rename(const char*, const char*);
#ifdef __cplusplus
}
#endif
#endif
