/* lwIP options of the helper's own build of lwIP (Windows, and Linux unless
 * the system's package is asked for). The direct path drives the raw API from
 * its one event loop, timers included, so lwIP needs no operating system
 * layer (NO_SYS). IPv4 and IPv6, TCP with keep-alive, UDP, address reuse,
 * memory from the C library, as Debian's build; but a window of 512 KiB
 * (scaled) and a send buffer as large, where Debian's holds 64 KiB: one flow
 * carries at most a window per round trip, and a loaded machine makes the
 * loop's round trip long. Selective acknowledgements go out (off in Debian's):
 * with a window this large a lost segment would otherwise cost the sender
 * everything after it; eight ranges are kept per connection. */
#ifndef KESTRIVON_LWIPOPTS_H
#define KESTRIVON_LWIPOPTS_H

#define NO_SYS 1
#define LWIP_TIMERS 1
#define SYS_LIGHTWEIGHT_PROT 0
#define LWIP_NETCONN 0
#define LWIP_SOCKET 0

#define MEM_LIBC_MALLOC 1
#include <stddef.h>
void* kestrivon_lwip_malloc(size_t size);
void kestrivon_lwip_free(void* p);
void* kestrivon_lwip_calloc(size_t count, size_t size);
#define mem_clib_malloc kestrivon_lwip_malloc
#define mem_clib_free kestrivon_lwip_free
#define mem_clib_calloc kestrivon_lwip_calloc
#define MEMP_MEM_MALLOC 1
#define MEM_USE_POOLS 0
#define MEM_ALIGNMENT 8
#define LWIP_NETIF_TX_SINGLE_PBUF 1
#define LWIP_RANDOMIZE_INITIAL_LOCAL_PORTS 1

#define LWIP_ARP 0
#define LWIP_ETHERNET 0
#define LWIP_NETIF_LOOPBACK 0
#define LWIP_HAVE_LOOPIF 0
#define LWIP_DHCP 0
#define LWIP_AUTOIP 0
#define LWIP_IGMP 0
#define LWIP_DNS 0

#define LWIP_IPV4 1
#define LWIP_ICMP 1
#define LWIP_RAW 0
#define LWIP_UDP 1
#define LWIP_UDPLITE 0
#define LWIP_TCP 1
#define LWIP_IPV6 1
#define LWIP_ICMP6 1
#define LWIP_IPV6_MLD 1
#define LWIP_IPV6_AUTOCONFIG 0
#define LWIP_IPV6_SEND_ROUTER_SOLICIT 0
#define LWIP_IPV6_DUP_DETECT_ATTEMPTS 0
#define LWIP_IPV6_NUM_ADDRESSES 3
/* Pointers are 64 bits wide (Debian sets this for __LP64__, which Windows is not). */
#define IPV6_FRAG_COPYHEADER 1

#define TCP_MSS 1460
#define LWIP_WND_SCALE 1
#define TCP_RCV_SCALE 4 /* windows up to 1 MiB */
#define TCP_WND (512 * 1024)
#define TCP_SND_BUF (512 * 1024)
#define TCP_SND_QUEUELEN (4 * TCP_SND_BUF / TCP_MSS)
/* lwIP keeps this one in 16 bits. */
#define TCP_SNDLOWAT (32 * 1024)
/* A datagram of up to 64 KiB in fragments of an MTU of 1280 or more. */
#define IP_REASS_MAX_PBUFS 52
#define LWIP_CHECKSUM_ON_COPY 1
#define LWIP_TCP_KEEPALIVE 1
#define LWIP_TCP_SACK_OUT 1
#define LWIP_TCP_MAX_SACK_NUM 8
#define SO_REUSE 1

#define LWIP_STATS 0
#define LWIP_STATS_DISPLAY 0

#endif
