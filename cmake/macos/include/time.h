/* <time.h> for macOS builds: Darwin's 64-bit types. */
#ifndef VANTORELLE_MACOS_TIME_H
#define VANTORELLE_MACOS_TIME_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif

typedef long time_t;
typedef unsigned long clock_t;
struct timespec {
  time_t tv_sec;
  long tv_nsec;
};
/* The system library reads and writes this layout, so field order and types must stay. Months
   count from 0, years from 1900: tm_year 100 is 2000. */
struct tm {
  int tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
  long tm_gmtoff;
  char* tm_zone;
};

/* A clock() difference of 250000 is therefore 0.25 s. */
#define CLOCKS_PER_SEC 1000000

clock_t clock(void);
time_t time(time_t*);
double difftime(time_t, time_t);
time_t mktime(struct tm*);
char* asctime(const struct tm*);
char* ctime(const time_t*);
struct tm* gmtime(const time_t*);
struct tm* localtime(const time_t*);
size_t strftime(char*, size_t, const char*, const struct tm*);
int nanosleep(const struct timespec*, struct timespec*);

#ifdef __cplusplus
}
#endif
#endif
