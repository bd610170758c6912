// The personal resolvers of the development service: DNS-over-HTTPS (RFC 8484,
// POST "application/dns-message") at "/dns-query/<device token>". It answers a
// small demo zone and NXDOMAIN for every other name, so a run needs no network.
#include "tools/devservice/device_endpoints.h"
#include "tools/devservice/doh_log.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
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

constexpr quint16 typeA = 1, typeTxt = 16, typeAaaa = 28;

// The record data of a name and type beyond the addresses above: an IPv6
// address, and TXT sets of about 1 kB and 9 kB, larger than a UDP answer
// without EDNS or at the common 1232 bytes may be. Record i of a set holds
// one 240-byte string: i as two digits, then a letter repeated.
QList<QByteArray> demoRecords(const QString& name, quint16 qtype) {
    const QString n = name.toLower();
    if (const auto a = demoAddress(n))
        return qtype == typeA ? QList<QByteArray>{*a} : QList<QByteArray>{};
    if (n == QLatin1String("v6.demo.quelbor.test") && qtype == typeAaaa)
        return {QByteArray::fromHex("20010db8000000000000000000000010")}; // 2001:db8::10
    int count = 0;
    if (n == QLatin1String("txt1k.demo.quelbor.test"))
        count = 4;
    else if (n == QLatin1String("txt9k.demo.quelbor.test"))
        count = 36;
    if (qtype != typeTxt)
        return {};
    QList<QByteArray> out;
    for (int i = 0; i < count; ++i) {
        QByteArray s = QByteArray::number(i).rightJustified(2, '0');
        s += QByteArray(238, char('a' + i % 26));
        out.push_back(char(s.size()) + s);
    }
    return out;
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

    const QList<QByteArray> records = qclass == 1 ? demoRecords(name, qtype) : QList<QByteArray>{};
    const bool known = demoAddress(name) || inZone(name);
    QByteArray out;
    put16(out, be16(query, 0));
    const quint16 rcode = known ? 0 : 3;
    put16(out, static_cast<quint16>(0x8000 | (flags & 0x7900) | 0x0080 | (known ? 0x0400 : 0) | rcode));
    put16(out, 1);
    put16(out, static_cast<quint16>(records.size()));
    put16(out, 0);
    put16(out, 0);
    out.append(question);
    for (const QByteArray& rdata : records) {
        put16(out, 0xC00C); // the question's name
        put16(out, qtype);
        put16(out, 1);
        put16(out, 0);
        put16(out, 60); // TTL
        put16(out, static_cast<quint16>(rdata.size()));
        out.append(rdata);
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
