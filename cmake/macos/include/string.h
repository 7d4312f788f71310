/* <string.h> for macOS builds: the C standard's declarations, and strnlen. */
#ifndef VANTORELLE_MACOS_STRING_H
#define VANTORELLE_MACOS_STRING_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif

/* The two ranges must not overlap; moving bytes within one buffer needs memmove. */
void* memcpy(void*, const void*, size_t);
void* memmove(void*, const void*, size_t);
void* memset(void*, int, size_t);
int memcmp(const void*, const void*, size_t);
void* memchr(const void*, int, size_t);
size_t strlen(const char*);
int strcmp(const char*, const char*);
int strncmp(const char*, const char*, size_t);
char* strcpy(char*, const char*);
/* Writes no terminator when the source fills the count: "abcd" with count 4 leaves four characters
   and no zero byte. */
char* strncpy(char*, const char*, size_t);
char* strcat(char*, const char*);
/* The count leaves out the terminator, which is written one byte beyond the characters appended. */
char* strncat(char*, const char*, size_t);
char* strchr(const char*, int);
char* strrchr(const char*, int);
char* strstr(const char*, const char*);
size_t strspn(const char*, const char*);
size_t strcspn(const char*, const char*);
char* strpbrk(const char*, const char*);
char* strerror(int);
/* POSIX. */
size_t strnlen(const char*, size_t);

#ifdef __cplusplus
}
#endif
#endif
