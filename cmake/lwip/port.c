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

/* lwIP's memory. Nearly every block it asks for is a packet buffer of about
 * one MTU, taken and given back at the rate of packets: blocks of up to one
 * size come from a free list of their own (a few hundred at most kept), so
 * the C library's heap does not grow and shrink with every window's worth.
 * lwIP runs on one thread at a time, so the list needs no lock. Under the
 * address sanitizer every block is the C library's, so it sees them all. */
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#if defined(__SANITIZE_ADDRESS__)
#define KESTRIVON_LWIP_POOL 0
#else
#define KESTRIVON_LWIP_POOL 1
#endif

enum { blockSize = 2048, keepBlocks = 512 };

typedef union block {
    union block* next; /* while on the free list */
    size_t size;       /* while in use: blockSize when from the list's size */
    max_align_t align;
} block;

static block* freeBlocks;
static int freeCount;

void* kestrivon_lwip_malloc(size_t n) {
    block* b;
    if (KESTRIVON_LWIP_POOL && n <= blockSize - sizeof(block)) {
        if (freeBlocks) {
            b = freeBlocks;
            freeBlocks = b->next;
            --freeCount;
        } else if (!(b = malloc(blockSize))) {
            return NULL;
        }
        b->size = blockSize;
        return b + 1;
    }
    if (n > (size_t)-1 - sizeof(block) || !(b = malloc(n + sizeof(block))))
        return NULL;
    b->size = 0;
    return b + 1;
}

void kestrivon_lwip_free(void* p) {
    block* b;
    if (!p)
        return;
    b = (block*)p - 1;
    if (b->size == blockSize && freeCount < keepBlocks) {
        b->next = freeBlocks;
        freeBlocks = b;
        ++freeCount;
        return;
    }
    free(b);
}

void* kestrivon_lwip_calloc(size_t count, size_t size) {
    void* p;
    if (size && count > (size_t)-1 / size)
        return NULL;
    p = kestrivon_lwip_malloc(count * size);
    if (p)
        memset(p, 0, count * size);
    return p;
}
