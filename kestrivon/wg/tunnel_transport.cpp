// Keypairs and transport messages, with the replay window and padding.
#include "kestrivon/wg/tunnel_core_parts.h"

#include <algorithm>
#include <cstring>

namespace kestrivon::wg {

using namespace proto;
using namespace core;

bool TunnelCore::validForSending(const Keypair& kp) const {
    return now() - kp.created < rejectAfterTime && kp.sendCounter < rejectAfterMessages;
}

void TunnelCore::sendKeepalive() {
    if (_staged.empty())
        _staged.emplace_back();
    sendStaged();
}

void TunnelCore::sendStaged() {
    if (_staged.empty())
        return;
    Keypair* kp = _current.get();
    if (!kp || !validForSending(*kp)) {
        sendInitiation(false);
        return;
    }
    while (!_staged.empty()) {
        if (kp->sendCounter >= rejectAfterMessages)
            break;
        auto pkt = std::move(_staged.front());
        _staged.pop_front();
        sendTransport(*kp, pkt);
    }
    keepFresh(*kp);
}

void TunnelCore::keepFresh(const Keypair& kp) {
    // Rekey by message count, or by age when we started the session.
    if (kp.sendCounter >= rekeyAfterMessages || (kp.initiator && now() - kp.created >= rekeyAfterTime))
        sendInitiation(false);
}

void TunnelCore::sendTransport(Keypair& kp, ByteView plain) {
    if (!_endpoint)
        return drop(DropReason::noEndpoint);
    std::size_t padded = plain.size();
    if (padded % 16)
        padded += 16 - padded % 16;
    padded = std::min(padded, std::max(_mtu, plain.size()));
    // One buffer reused for every message: the sink copies or sends at once.
    auto& msg = _sendBuf;
    msg.assign(transportHeaderSize + padded + 16, 0);
    msg[0] = typeTransport;
    putLe32(&msg[4], kp.remoteIndex);
    std::uint64_t counter = kp.sendCounter++;
    putLe64(&msg[8], counter);
    // Pad in place inside the message buffer, then encrypt over it.
    std::uint8_t* body = msg.data() + transportHeaderSize;
    if (!plain.empty())
        std::memcpy(body, plain.data(), plain.size());
    seal(kp.send, counter, ByteView(body, padded), {}, body);
    _stats.txBytes += msg.size();
    _sink.sendDatagram(msg, *_endpoint);
    if (!plain.empty())
        dataSent();
    anyAuthenticatedTraversal();
    anyAuthenticatedSent();
}

void TunnelCore::onTransport(ByteView msg, const Endpoint& from) {
    std::uint32_t receiver = le32(&msg[4]);
    std::uint64_t counter = le64(&msg[8]);
    Keypair* kp = nullptr;
    for (Keypair* k : {_current.get(), _next.get(), _previous.get()})
        if (k && k->localIndex == receiver)
            kp = k;
    if (!kp)
        return drop(DropReason::unknownSession);
    if (now() - kp->created >= rejectAfterTime)
        return drop(DropReason::expiredSession);
    if (!kp->replay.check(counter))
        return drop(DropReason::replayed);
    ByteView sealed = msg.subspan(transportHeaderSize);
    auto& plain = _recvBuf;
    plain.resize(sealed.size() - 16);
    if (!open(kp->recv, counter, sealed, {}, plain.data()))
        return drop(DropReason::badAuthentication);
    if (!kp->replay.accept(counter))
        return drop(DropReason::replayed);

    _endpoint = from; // roaming: answer where the peer is now
    bool confirmed = kp == _next.get();
    if (confirmed) {
        // The initiator used the session we answered: it becomes current.
        _previous = std::move(_current);
        _current = std::move(_next);
        handshakeComplete();
    }
    // We started this session and it is nearly too old: rekey before it dies.
    bool rekey = kp == _current.get() && kp->initiator &&
                 now() - kp->created >= rejectAfterTime - keepaliveTimeout - rekeyTimeout;
    anyAuthenticatedTraversal();
    anyAuthenticatedReceived();
    if (!plain.empty()) { // else a keepalive
        dataReceived();
        deliverInner(plain);
    }
    // Sending last: the inner packet above is out of the receive buffer by now.
    if (confirmed)
        sendStaged();
    if (rekey)
        sendInitiation(false);
}

void TunnelCore::deliverInner(ByteView plain) {
    std::size_t len = 0;
    int version = plain[0] >> 4;
    if (version == 4 && plain.size() >= 20) {
        len = std::size_t(plain[2]) << 8 | plain[3];
    } else if (version == 6 && plain.size() >= 40) {
        len = (std::size_t(plain[4]) << 8 | plain[5]) + 40;
    } else {
        return drop(DropReason::malformed);
    }
    if (len > plain.size() || len < 20)
        return drop(DropReason::malformed);
    ByteView packet(plain.data(), len);
    if (!_allowed.allowsSource(packet))
        return drop(DropReason::notAllowed);
    _sink.deliver(packet);
}

void TunnelCore::sessionDerived(std::unique_ptr<Keypair> kp, bool initiator) {
    if (initiator) {
        if (_next) {
            _previous = std::move(_next);
            _current.reset();
        } else {
            _previous = std::move(_current);
        }
        _current = std::move(kp);
    } else {
        _next = std::move(kp);
    }
    arm(TimerId::zeroKeys, now() + 3 * rejectAfterTime);
}

} // namespace kestrivon::wg
