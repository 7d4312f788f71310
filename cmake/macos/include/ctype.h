/* <ctype.h> for macOS builds: the C standard's classification functions
   (libSystem exports each as a function). */
#ifndef VANTORELLE_MACOS_CTYPE_H
#define VANTORELLE_MACOS_CTYPE_H
#ifdef __cplusplus
extern "C" {
#endif
int isalnum(int);
int isalpha(int);
int isblank(int);
int iscntrl(int);
int isdigit(int);
int isgraph(int);
int islower(int);
int isprint(int);
int ispunct(int);
int isspace(int);
int isupper(int);
int isxdigit(int);
int tolower(int);
int toupper(int);
#ifdef __cplusplus
}
#endif
#endif
