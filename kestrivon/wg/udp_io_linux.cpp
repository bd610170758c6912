#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "kestrivon/wg/udp_io.h"

#ifndef UDP_SEGMENT
#define UDP_SEGMENT 103
#endif

namespace kestrivon::wg {

namespace {

constexpr std::size_t maxBatch = 64;
constexpr int bufferBytes = 4 << 20;

// Segmentation offload: a run of equal datagrams to one address goes down the
// stack as one buffer, cut at the size of the first, and a receiver that
// coalesces takes it whole. Off for good after the first refusal (an old
// kernel, a device without checksum offload); then one message a datagram.
std::atomic<bool> segmentationOff{false};
constexpr std::size_t maxSegmentBytes = 65000;

bool sameTo(const OutDatagram& a, const OutDatagram& b) {
    return a.to->size() == b.to->size() && std::memcmp(a.to->data(), b.to->data(), a.to->size()) == 0;
}

// How many datagrams from the front can travel as one segmented buffer: one
// address, one size, only the last may be shorter.
std::size_t runLength(std::span<const OutDatagram> batch) {
    std::size_t size = batch[0].data.size(), total = size, n = 1;
    while (n < batch.size() && sameTo(batch[0], batch[n]) && batch[n].data.size() <= size &&
           total + batch[n].data.size() <= maxSegmentBytes) {
        total += batch[n].data.size();
        if (batch[n++].data.size() < size)
            break;
    }
    return n;
}

struct Messages {
    mmsghdr hdr[maxBatch];
    iovec iov[maxBatch];
    std::size_t carried[maxBatch]; // datagrams in each message
    alignas(cmsghdr) char control[maxBatch][CMSG_SPACE(sizeof(std::uint16_t))];

    // Messages for the front of the batch (at most maxBatch datagrams).
    std::size_t fill(std::span<const OutDatagram> batch, bool segment) {
        batch = batch.first(std::min(batch.size(), maxBatch));
        std::size_t n = 0;
        for (std::size_t d = 0; d < batch.size(); ++n) {
            std::size_t run = segment ? runLength(batch.subspan(d)) : 1;
            for (std::size_t i = 0; i < run; ++i)
                iov[d + i] = {const_cast<std::uint8_t*>(batch[d + i].data.data()), batch[d + i].data.size()};
            msghdr& m = hdr[n].msg_hdr;
            hdr[n] = {};
            m.msg_name = const_cast<sockaddr*>(batch[d].to->data());
            m.msg_namelen = static_cast<socklen_t>(batch[d].to->size());
            m.msg_iov = &iov[d];
            m.msg_iovlen = run;
            if (run > 1) {
                m.msg_control = control[n];
                m.msg_controllen = sizeof control[n];
                cmsghdr* c = CMSG_FIRSTHDR(&m);
                c->cmsg_level = SOL_UDP;
                c->cmsg_type = UDP_SEGMENT;
                c->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
                auto size = static_cast<std::uint16_t>(batch[d].data.size());
                std::memcpy(CMSG_DATA(c), &size, sizeof size);
            }
            carried[n] = run;
            d += run;
        }
        return n;
    }
};

} // namespace

bool sendBatch(SocketHandle h, std::span<const OutDatagram> batch, std::string& why) {
    Messages m;
    while (!batch.empty()) {
        bool segment = batch.size() > 1 && !segmentationOff.load(std::memory_order_relaxed);
        std::size_t n = m.fill(batch, segment);
        int sent = ::sendmmsg(h, m.hdr, static_cast<unsigned>(n), MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            if (segment && m.carried[0] > 1 && (errno == EIO || errno == EINVAL || errno == ENOPROTOOPT)) {
                segmentationOff = true;
                continue;
            }
            why = std::strerror(errno);
            return false;
        }
        // A short count means the next message failed; the next call says why.
        std::size_t done = 0;
        for (int i = 0; i < std::max(sent, 1); ++i)
            done += m.carried[i];
        batch = batch.subspan(done);
    }
    return true;
}

std::size_t receiveReady(SocketHandle h, std::span<InDatagram> slots) {
    std::size_t n = std::min(slots.size(), maxBatch);
    if (n == 0)
        return 0;
    mmsghdr msgs[maxBatch];
    iovec iov[maxBatch];
    for (std::size_t i = 0; i < n; ++i) {
        iov[i] = {slots[i].buf.data(), slots[i].buf.size()};
        msgs[i] = {};
        msgs[i].msg_hdr.msg_name = slots[i].from.data();
        msgs[i].msg_hdr.msg_namelen = static_cast<socklen_t>(slots[i].from.capacity());
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }
    int got;
    do
        got = ::recvmmsg(h, msgs, static_cast<unsigned>(n), MSG_DONTWAIT, nullptr);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < std::size_t(got); ++i) {
        if (msgs[i].msg_hdr.msg_flags & MSG_TRUNC)
            continue;
        if (kept != i) {
            // Close the gap a dropped datagram left: its slot takes the next one.
            std::memcpy(slots[kept].buf.data(), slots[i].buf.data(), msgs[i].msg_len);
            std::memcpy(slots[kept].from.data(), slots[i].from.data(), msgs[i].msg_hdr.msg_namelen);
        }
        slots[kept].from.resize(msgs[i].msg_hdr.msg_namelen);
        slots[kept].size = msgs[i].msg_len;
        ++kept;
    }
    return kept;
}

void widenBuffers(SocketHandle h) {
    // The forced form passes the system's cap where we may; else the plain one.
    for (auto [forced, plain] :
         {std::pair{SO_RCVBUFFORCE, SO_RCVBUF}, std::pair{SO_SNDBUFFORCE, SO_SNDBUF}}) {
        int v = bufferBytes;
        if (::setsockopt(h, SOL_SOCKET, forced, &v, sizeof v) != 0)
            (void)::setsockopt(h, SOL_SOCKET, plain, &v, sizeof v);
    }
}

} // namespace kestrivon::wg
