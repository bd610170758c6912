// The DoH client's HTTP/1.1 response reader: whatever arrives, in pieces of
// any size, reads as it does in one piece (within the head's and a chunk
// line's limits, which bound what is buffered, not what arrives at once), and
// a body never passes its cap. The first byte picks the piece size.
#include "app/features/dns/http1_response.h"

#include <cstdint>
#include <cstdlib>

using quelbor::http1::ResponseParser;

namespace {

struct Outcome {
    ResponseParser::Result result;
    ResponseParser parser;
    QByteArray left; // what follows the response
};

Outcome read(const QByteArray& input, qsizetype piece) {
    Outcome o{ResponseParser::Result::needMore, {}, {}};
    QByteArray in;
    qsizetype at = 0;
    while (o.result == ResponseParser::Result::needMore && at < input.size()) {
        in.append(input.mid(at, piece));
        at += piece;
        o.result = o.parser.feed(in);
    }
    if (o.result == ResponseParser::Result::needMore)
        o.result = o.parser.finishAtClose();
    o.left = in + input.mid(at);
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const qsizetype piece = data[0] + 1;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const Outcome whole = read(input, input.size() + 1);
    const Outcome pieces = read(input, piece);
    for (const Outcome* o : {&whole, &pieces}) {
        if (o->parser.body.size() > quelbor::http1::maxBodyBytes)
            std::abort();
        if (o->result == ResponseParser::Result::complete &&
            (o->parser.status < 200 || o->parser.status > 999))
            std::abort();
    }
    if (input.size() <= 1024) {
        if (whole.result != pieces.result)
            std::abort();
        if (whole.result == ResponseParser::Result::complete &&
            (whole.parser.status != pieces.parser.status || whole.parser.body != pieces.parser.body ||
             whole.parser.keepAlive != pieces.parser.keepAlive || whole.left != pieces.left))
            std::abort();
    }
    return 0;
}
