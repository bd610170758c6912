// The personal resolvers of the development service: DNS-over-HTTPS (RFC 8484,
// POST "application/dns-message") at "/dns-query/<device token>". It answers a
// small demo zone and NXDOMAIN for every other name, so a run needs no network.
#include "tools/devservice/device_endpoints.h"
#include "tools/devservice/doh_log.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelbor::dev {

namespace {

using Status = QHttpServerResponse::StatusCode;

// Names of the demo zone and their IPv4 address (documentation range).
std::optional<QByteArray> demoAddress(const QString& name) {
    const QString n = name.toLower();
    if (n == QLatin1String("demo.quelbor.test") || n == QLatin1String("www.demo.quelbor.test"))
        return QByteArray("\xC0\x00\x02\x0A", 4); // 192.0.2.10
    if (n == QLatin1String("games.demo.quelbor.test"))
        return QByteArray("\xC0\x00\x02\x0B", 4); // 192.0.2.11
    return std::nullopt;
}

bool inZone(const QString& name) {
    const QString n = name.toLower();
    return n == QLatin1String("demo.quelbor.test") || n.endsWith(QLatin1String(".demo.quelbor.test"));
}

quint16 be16(const QByteArray& b, int at) {
    return static_cast<quint16>((static_cast<quint8>(b[at]) << 8) | static_cast<quint8>(b[at + 1]));
}
void put16(QByteArray& b, quint16 v) {
    b.append(static_cast<char>(v >> 8));
    b.append(static_cast<char>(v & 0xFF));
}

} // namespace

// The answer to one query, or nothing when it is not a query we can read.
std::optional<QByteArray> answerDemoZone(const QByteArray& query) {
    if (query.size() < 12 || query.size() > 4096)
        return std::nullopt;
    const quint16 flags = be16(query, 2);
    if (flags & 0x8000)
        return std::nullopt; // a response, not a query
    if (be16(query, 4) != 1)
        return std::nullopt;
    int at = 12;
    QStringList labels;
    while (true) {
        if (at >= query.size())
            return std::nullopt;
        const int len = static_cast<quint8>(query[at]);
        if (len == 0)
            break;
        if (len > 63 || at + 1 + len > query.size())
            return std::nullopt;
        labels.push_back(QString::fromLatin1(query.mid(at + 1, len)));
        at += 1 + len;
    }
    at += 1;
    if (at + 4 > query.size())
        return std::nullopt;
    const quint16 qtype = be16(query, at);
    const quint16 qclass = be16(query, at + 2);
    const QByteArray question = query.mid(12, at + 4 - 12);
    const QString name = labels.join(QLatin1Char('.'));

    const auto address = demoAddress(name);
    const bool answerA = address && qtype == 1 && qclass == 1;
    const bool known = address || inZone(name);
    QByteArray out;
    put16(out, be16(query, 0));
    const quint16 rcode = known ? 0 : 3;
    put16(out, static_cast<quint16>(0x8000 | (flags & 0x7900) | 0x0080 | (known ? 0x0400 : 0) | rcode));
    put16(out, 1);
    put16(out, answerA ? 1 : 0);
    put16(out, 0);
    put16(out, 0);
    out.append(question);
    if (answerA) {
        put16(out, 0xC00C); // the question's name
        put16(out, 1);
        put16(out, 1);
        put16(out, 0);
        put16(out, 60); // TTL
        put16(out, 4);
        out.append(*address);
    }
    return out;
}

namespace {

void registerDoh(DevService& s) {
    s.server().route("/dns-query/<arg>", QHttpServerRequest::Method::Post,
                     [&s](const QString& token, const QHttpServerRequest& r) {
                         const DevDevice* device = s.feature<DevDevices>().byToken(token);
                         if (!device)
                             return QHttpServerResponse(QByteArray("unknown resolver\n"), Status::Forbidden);
                         if (r.value("content-type").toLower() != "application/dns-message")
                             return QHttpServerResponse(QByteArray("expected application/dns-message\n"),
                                                        Status::UnsupportedMediaType);
                         const auto answer = answerDemoZone(r.body());
                         if (!answer)
                             return QHttpServerResponse(QByteArray("malformed query\n"), Status::BadRequest);
                         if (const auto q = dnsQuestion(r.body()))
                             s.feature<DohLog>().record({device->userId, device->id, q->first, q->second,
                                                         inZone(q->first), peerAddress(r),
                                                         QDateTime::currentDateTimeUtc()});
                         return QHttpServerResponse(QByteArray("application/dns-message"), *answer);
                     });
}

const DevEndpoints doh{"doh", registerDoh};

} // namespace

} // namespace quelbor::dev
