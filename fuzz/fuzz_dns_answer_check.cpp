// The forwarder's check of the resolver's reply: anything it passes has a
// header with QR set and the query's id, and passing does not depend on the
// case of the letters in the answer's question. The first two bytes are the
// query's length; the rest is the query, then the answer.
#include "app/features/dns/dns_answer_check.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::size_t split = std::min<std::size_t>((std::size_t(data[0]) << 8 | data[1]), size - 2);
    const QByteArray query(reinterpret_cast<const char*>(data + 2), qsizetype(split));
    const QByteArray answer(reinterpret_cast<const char*>(data + 2 + split), qsizetype(size - 2 - split));
    if (!quelbor::checkAnswer(query, answer).isEmpty())
        return 0;
    if (answer.size() < 12 || !(uchar(answer[2]) & 0x80) || answer.left(2) != query.left(2))
        std::abort();
    // The same answer with the letters of its first question's name in the
    // other case passes too (RFC 4343).
    QByteArray swapped = answer;
    for (qsizetype at = 12; at < swapped.size() && uchar(swapped[at]) >= 1 && uchar(swapped[at]) <= 63;
         at += 1 + uchar(swapped[at]))
        for (qsizetype i = at + 1; i <= at + uchar(swapped[at]) && i < swapped.size(); ++i)
            if (const char c = swapped[i]; (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
                swapped[i] = char(c ^ 0x20);
    if (!quelbor::checkAnswer(query, swapped).isEmpty())
        std::abort();
    return 0;
}
