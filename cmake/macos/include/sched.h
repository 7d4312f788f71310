/* <sched.h> for macOS builds. */
#ifndef VANTORELLE_MACOS_SCHED_H
#define VANTORELLE_MACOS_SCHED_H
#ifdef __cplusplus
extern "C" {
#endif
int sched_yield(void);
#ifdef __cplusplus
}
#endif
#endif
