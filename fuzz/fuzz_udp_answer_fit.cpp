// The UDP fit: an answer within what the query allows passes byte for byte;
// any other becomes a reply within that limit with the answer's id and TC
// set. The first two bytes are the query's length; the rest is the query,
// then the answer.
#include "app/features/dns/udp_answer_fit.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::size_t split = std::min<std::size_t>((std::size_t(data[0]) << 8 | data[1]), size - 2);
    const QByteArray query(reinterpret_cast<const char*>(data + 2), qsizetype(split));
    QByteArray answer(reinterpret_cast<const char*>(data + 2 + split), qsizetype(size - 2 - split));
    // Large answers are the interesting ones: repeat the given bytes past
    // the limit when the first of them asks for it.
    if (!answer.isEmpty() && (uchar(answer[0]) & 1) && answer.size() < 600)
        answer = answer.repeated(1 + 600 / answer.size());
    const int limit = quelbor::udpAnswerLimit(query);
    if (limit < 512 || limit > quelbor::maxUdpPayload)
        std::abort();
    const QByteArray fitted = quelbor::fitUdpAnswer(query, answer);
    if (answer.size() <= limit) {
        if (fitted != answer)
            std::abort();
        return 0;
    }
    if (fitted.size() < 12 || fitted.size() > limit || fitted.left(2) != answer.left(2) ||
        !(uchar(fitted[2]) & 0x02))
        std::abort();
    return 0;
}
