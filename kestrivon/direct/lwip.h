#pragma once
// lwIP's raw API as the direct path includes it (its headers are C and warn
// under this tree's flags). Every call into lwIP runs on the stack's loop.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
extern "C" {
#include <lwip/init.h>
#include <lwip/ip.h>
#include <lwip/ip_addr.h>
#include <lwip/netif.h>
#include <lwip/pbuf.h>
#include <lwip/priv/tcp_priv.h> // the pcb lists, for the stack's end
#include <lwip/tcp.h>
#include <lwip/timeouts.h>
#include <lwip/udp.h>
}
#pragma GCC diagnostic pop

#include "kestrivon/addr.h"

namespace kestrivon::direct {
ip_addr_t toLwip(const Addr& a);
} // namespace kestrivon::direct
