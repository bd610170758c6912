/* lwIP's compiler and platform glue for the helper's own build of lwIP (mingw-w64 and Linux). */
#ifndef KESTRIVON_LWIP_ARCH_CC_H
#define KESTRIVON_LWIP_ARCH_CC_H

#include <stdio.h>
#include <stdlib.h>

#define LWIP_TIMEVAL_PRIVATE 0
#define LWIP_ERRNO_STDINCLUDE 1
#define LWIP_NO_UNISTD_H 1

#define LWIP_PLATFORM_DIAG(x)                                                                                \
    do {                                                                                                     \
        printf x;                                                                                            \
    } while (0)
#define LWIP_PLATFORM_ASSERT(x)                                                                              \
    do {                                                                                                     \
        fprintf(stderr, "lwip: assertion \"%s\" failed at %s:%d\n", x, __FILE__, __LINE__);                  \
        abort();                                                                                             \
    } while (0)

unsigned int kestrivon_lwip_rand(void);
#define LWIP_RAND() ((u32_t)kestrivon_lwip_rand())

#endif
