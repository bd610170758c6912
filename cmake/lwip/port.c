/* What lwIP asks of the platform when it runs without an operating system
 * layer: a millisecond clock and random numbers. */
#ifdef _WIN32
#define _CRT_RAND_S
#include <stdlib.h>
#include <windows.h>
#else
#include <sys/random.h>
#include <time.h>
#endif

#include "lwip/sys.h"

#ifdef _WIN32
u32_t sys_now(void) {
    return (u32_t)GetTickCount64();
}

unsigned int kestrivon_lwip_rand(void) {
    unsigned int r = 0;
    if (rand_s(&r) != 0)
        r = (unsigned int)GetTickCount64() * 2654435761u;
    return r;
}
#else
u32_t sys_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (u32_t)((unsigned long long)t.tv_sec * 1000u + (unsigned long long)t.tv_nsec / 1000000u);
}

unsigned int kestrivon_lwip_rand(void) {
    unsigned int r = 0;
    if (getrandom(&r, sizeof r, 0) != (ssize_t)sizeof r)
        r = (unsigned int)sys_now() * 2654435761u;
    return r;
}
#endif
