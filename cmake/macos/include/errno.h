/* <errno.h> for macOS builds: errno is the calling thread's, reached
   through libSystem's __error(). Darwin's numbers. */
#ifndef VANTORELLE_MACOS_ERRNO_H
#define VANTORELLE_MACOS_ERRNO_H
#ifdef __cplusplus
extern "C" {
#endif
int* __error(void);
#ifdef __cplusplus
}
#endif
#define errno (*__error())
#define EINTR 4
#define EINVAL 22
#define EDOM 33
#define ERANGE 34
#define ETIMEDOUT 60
#endif
