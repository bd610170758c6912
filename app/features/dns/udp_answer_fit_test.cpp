#include "app/features/dns/udp_answer_fit.h"

#include "app/features/dns/dns_forwarder.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace quelbor;

namespace {

// A query for example.com A with the additional records given.
QByteArray fitQuery(int additional, const QByteArray& records) {
    QByteArray q = DnsForwarder::probeQuery(0xBEEF, "example.com");
    q[11] = char(additional);
    return q + records;
}

// An OPT record: owner, payload size, DO flag, and rdlength as told (its
// options are zero bytes of the real length unless `rdlength` lies).
QByteArray optRecord(int payload, bool dnssecOk = false, int rdlength = 0, int present = -1,
                     QByteArray owner = QByteArray(1, 0)) {
    QByteArray r = owner;
    r += QByteArray::fromHex("0029");
    r.append(char(payload >> 8)).append(char(payload & 0xff));
    r += QByteArray::fromHex("0000");
    r.append(char(dnssecOk ? 0x80 : 0)).append(char(0));
    r.append(char(rdlength >> 8)).append(char(rdlength & 0xff));
    r.append(present < 0 ? rdlength : present, char(0));
    return r;
}

QByteArray fitAnswer(int size) {
    QByteArray a = QByteArray::fromHex("beef81830001000000000000");
    a.append(size - a.size(), 'x');
    return a;
}

struct FitCase {
    const char* name;
    QByteArray query;
    int limit;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class UdpAnswerFit : public ::testing::TestWithParam<FitCase> {};

// Each case: the limit it gives, an answer exactly at it passes byte for
// byte, one byte more comes back truncated.
TEST_P(UdpAnswerFit, LimitAndTruncation) {
    const FitCase& c = GetParam();
    EXPECT_EQ(udpAnswerLimit(c.query), c.limit);
    const QByteArray fits = fitAnswer(c.limit);
    EXPECT_EQ(fitUdpAnswer(c.query, fits), fits);
    const QByteArray reply = fitUdpAnswer(c.query, fitAnswer(c.limit + 1));
    ASSERT_GE(reply.size(), 12);
    EXPECT_LT(reply.size(), 512);
    EXPECT_EQ(uchar(reply[2]) & 0x02, 0x02) << "TC";
    EXPECT_EQ(reply.mid(6, 4), QByteArray(4, 0)) << "no answer or authority records";
}

INSTANTIATE_TEST_SUITE_P(
    Queries, UdpAnswerFit,
    ::testing::Values(
        FitCase{"no OPT", fitQuery(0, {}), 512}, FitCase{"OPT 512", fitQuery(1, optRecord(512)), 512},
        FitCase{"OPT 1232", fitQuery(1, optRecord(1232)), 1232},
        FitCase{"OPT 4096", fitQuery(1, optRecord(4096)), 4096},
        FitCase{"OPT below 512", fitQuery(1, optRecord(100)), 512},
        FitCase{"OPT 65535, past what a datagram carries", fitQuery(1, optRecord(65535)), maxUdpPayload},
        FitCase{"OPT with an option", fitQuery(1, optRecord(1232, true, 8)), 1232},
        FitCase{"OPT whose data runs past the end", fitQuery(1, optRecord(4096, false, 40, 4)), 512},
        FitCase{"OPT cut short in its fixed part", fitQuery(1, optRecord(4096).left(6)), 512},
        FitCase{"two OPTs", fitQuery(2, optRecord(4096) + optRecord(4096)), 512},
        FitCase{"OPT with an owner name",
                fitQuery(1, optRecord(4096, false, 0, -1, QByteArray::fromHex("016100"))), 512},
        FitCase{"OPT counted but missing", fitQuery(1, {}), 512},
        FitCase{"header only", QByteArray::fromHex("beef01000000000000000000"), 512},
        FitCase{"shorter than a header", QByteArray::fromHex("beef01"), 512},
        FitCase{"empty", QByteArray(), 512},
        FitCase{"question running off the end", DnsForwarder::probeQuery(1, "example.com").left(20), 512},
        FitCase{"label length past the end", QByteArray::fromHex("beef010000010000000000003f61"), 512},
        FitCase{"bad label type", QByteArray::fromHex("beef0100000100000000000040610000010001"), 512},
        FitCase{"65535 questions claimed", QByteArray::fromHex("beef0100ffff0000000000000000010001"), 512}));

TEST(UdpAnswerFitReply, HeaderWithTcAndTheQuestionAsAsked) {
    // Mixed case in the question, EDNS with DO and an option: the reply keeps
    // the answer's id and rcode, sets TC, repeats the question byte for byte
    // and carries an OPT of its own with DO as asked.
    QByteArray q = DnsForwarder::probeQuery(0xBEEF, "ExAmple.COM");
    q[11] = 1;
    q += optRecord(512, true, 4);
    const QByteArray answer = fitAnswer(900);
    const QByteArray reply = fitUdpAnswer(q, answer);
    const QByteArray expected = QByteArray::fromHex("beef83830001000000000001") +
                                q.mid(12, q.size() - 12 - 15) + QByteArray::fromHex("00002904d0000080000000");
    EXPECT_EQ(reply.toHex().toStdString(), expected.toHex().toStdString());

    // Without EDNS no OPT comes back.
    const QByteArray plain = DnsForwarder::probeQuery(0xBEEF, "ExAmple.COM");
    EXPECT_EQ(fitUdpAnswer(plain, answer).toHex().toStdString(),
              (QByteArray::fromHex("beef83830001000000000000") + plain.mid(12)).toHex().toStdString());
}

TEST(UdpAnswerFitReply, UnreadableQuestionGivesTheHeaderAlone) {
    const QByteArray reply = fitUdpAnswer(QByteArray::fromHex("beef01"), fitAnswer(600));
    EXPECT_EQ(reply.toHex().toStdString(), "beef83830000000000000000");
}

TEST(UdpAnswerFitReply, AnswersThatFitAreTheSameBytes) {
    const QByteArray a = fitAnswer(400);
    EXPECT_EQ(fitUdpAnswer(QByteArray(), a).constData(), a.constData()) << "not even copied";
    EXPECT_EQ(fitUdpAnswer(fitQuery(1, optRecord(4096)), fitAnswer(4000)), fitAnswer(4000));
}

// Queries bent at random (bytes changed, cut short, grown): nothing reads
// past the end, the limit stays within its bounds, and what comes back is the
// answer itself or a truncated reply that fits.
TEST(UdpAnswerFitReply, RandomlyBentQueriesGiveAReplyThatFits) {
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const QList<QByteArray> seeds{fitQuery(0, {}), fitQuery(1, optRecord(1232, true, 8)),
                                  fitQuery(2, optRecord(4096) + optRecord(512))};
    for (int step = 0; step < 20000; ++step) {
        QByteArray q = seeds[int(random.bounded(seeds.size()))];
        const int bends = 1 + int(random.bounded(6));
        for (int b = 0; b < bends; ++b) {
            switch (random.bounded(3)) {
            case 0:
                if (!q.isEmpty())
                    q[int(random.bounded(q.size()))] = char(random.bounded(256));
                break;
            case 1:
                q.truncate(int(random.bounded(q.size() + 1)));
                break;
            default:
                q.insert(int(random.bounded(q.size() + 1)),
                         QByteArray(int(random.bounded(300)), char(random.bounded(256))));
            }
        }
        const int limit = udpAnswerLimit(q);
        ASSERT_GE(limit, 512) << "seed " << seed << " step " << step << " query " << q.toHex().toStdString();
        ASSERT_LE(limit, maxUdpPayload) << "seed " << seed << " step " << step;
        const QByteArray answer = fitAnswer(513 + int(random.bounded(5000)));
        const QByteArray reply = fitUdpAnswer(q, answer);
        if (reply != answer) {
            ASSERT_LE(reply.size(), limit)
                << "seed " << seed << " step " << step << " query " << q.toHex().toStdString();
            ASSERT_EQ(uchar(reply[2]) & 0x02, 0x02) << "seed " << seed << " step " << step;
        } else {
            ASSERT_LE(answer.size(), limit) << "seed " << seed << " step " << step;
        }
    }
}

TEST(UdpAnswerFitReply, ManyQuestionsThatWouldNotFitAreLeftOut) {
    // Three questions of long names: 700 bytes of questions, no OPT.
    QByteArray q = QByteArray::fromHex("beef01000003000000000000");
    for (int i = 0; i < 3; ++i) {
        for (int l = 0; l < 3; ++l)
            q += char(63) + QByteArray(63, char('a' + i));
        q += QByteArray::fromHex("0000010001");
    }
    ASSERT_GT(q.size(), 512);
    EXPECT_EQ(fitUdpAnswer(q, fitAnswer(2000)).toHex().toStdString(), "beef83830000000000000000");
}

} // namespace
