/* lwIP options of the helper's Windows build. The direct path drives the raw
 * API from its own threads under one lock of its own and runs the timers on
 * its own thread, so lwIP needs no operating system layer (NO_SYS). The rest
 * follows Debian's build, which the Linux tests run against: IPv4 and IPv6,
 * TCP with a 64 KiB window and keep-alive, UDP, address reuse, memory from
 * the C library. */
#ifndef KESTRIVON_LWIPOPTS_H
#define KESTRIVON_LWIPOPTS_H

#define NO_SYS 1
#define LWIP_TIMERS 1
#define SYS_LIGHTWEIGHT_PROT 0
#define LWIP_NETCONN 0
#define LWIP_SOCKET 0

#define MEM_LIBC_MALLOC 1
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
#define TCP_WND 0xFFFF
#define LWIP_WND_SCALE 1
#define TCP_RCV_SCALE 0x1
#define TCP_SND_BUF TCP_WND
#define LWIP_CHECKSUM_ON_COPY 1
#define LWIP_TCP_KEEPALIVE 1
#define SO_REUSE 1

#define LWIP_STATS 0
#define LWIP_STATS_DISPLAY 0

#endif
