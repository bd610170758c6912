/* What lwIP asks of the platform when it runs without an operating system
 * layer: a millisecond clock and random numbers. */
#define _CRT_RAND_S
#include <stdlib.h>
#include <windows.h>

#include "lwip/sys.h"

u32_t sys_now(void) {
    return (u32_t)GetTickCount64();
}

unsigned int kestrivon_lwip_rand(void) {
    unsigned int r = 0;
    if (rand_s(&r) != 0)
        r = (unsigned int)GetTickCount64() * 2654435761u;
    return r;
}
