#include "app/features/dns/dns_answer_check.h"

#include "app/features/dns/dns_forwarder.h"

#include <gtest/gtest.h>

using namespace quelbor;

namespace {

QByteArray header(quint16 id, quint16 flags, quint16 qd, quint16 an = 0, quint16 ns = 0, quint16 ar = 0) {
    QByteArray h;
    for (quint16 v : {id, flags, qd, an, ns, ar})
        h.append(char(v >> 8)).append(char(v & 0xff));
    return h;
}

// example.com, type A, class IN
const QByteArray question = QByteArray::fromHex("076578616d706c6503636f6d0000010001");
const QByteArray opt = QByteArray::fromHex("0000291000000000000000"); // OPT, 4096, no options

const QByteArray typeA("\0\1\0\1", 4); // type A, class IN

QByteArray label(int size) {
    return QByteArray(1, char(size)) + QByteArray(size, 'a');
}

struct QueryCase {
    const char* name;
    QByteArray query;
    QueryVerdict::Kind kind;
    bool questionInReply = false;
};

void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << c.name;
}

struct CheckQuery : ::testing::TestWithParam<QueryCase> {};

TEST_P(CheckQuery, DecidesWhatReachesTheResolver) {
    const QueryCase& c = GetParam();
    const QueryVerdict v = checkQuery(c.query);
    EXPECT_EQ(v.kind, c.kind);
    if (c.kind != QueryVerdict::Kind::formErr) {
        EXPECT_TRUE(v.reply.isEmpty());
        return;
    }
    // The query's id, QR, its opcode and RD, RA, RCODE 1 (RFC 1035 4.1.1);
    // the question only when it could be read, no records.
    ASSERT_GE(v.reply.size(), 12);
    EXPECT_EQ(v.reply.left(2), c.query.left(2));
    EXPECT_EQ(uchar(v.reply[2]), 0x80 | (uchar(c.query[2]) & 0x79));
    EXPECT_EQ(uchar(v.reply[3]), 0x81);
    if (c.questionInReply) {
        EXPECT_EQ(v.reply.mid(4).toHex(), (QByteArray::fromHex("0001000000000000") + question).toHex());
    } else {
        EXPECT_EQ(v.reply.mid(4).toHex(), QByteArray(8, '\0').toHex());
    }
}

using K = QueryVerdict::Kind;
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckQuery,
    ::testing::Values(
        QueryCase{"AStandardQuery", header(0x1234, 0x0100, 1) + question, K::forward},
        QueryCase{"WithOpt", header(0x1234, 0x0100, 1, 0, 0, 1) + question + opt, K::forward},
        QueryCase{"ProbeQuery", DnsForwarder::probeQuery(0x5A7C, "doh.test"), K::forward},
        // Servers answer these as if the bytes were not there.
        QueryCase{"TrailingBytes", header(1, 0x0100, 1) + question + "JUNKJUNK", K::forward},
        QueryCase{"NameOf255Bytes",
                  header(1, 0, 1) + label(63) + label(63) + label(63) + label(61) + '\0' + typeA, K::forward},
        QueryCase{"NotifyIsTheResolversToJudge", header(1, 0x2000, 1) + question, K::forward},
        QueryCase{"UpdateWithoutQuestion", header(1, 0x2800, 0), K::forward},
        QueryCase{"Empty", QByteArray(), K::drop},
        QueryCase{"ShorterThanAHeader", header(1, 0x0100, 1).left(11), K::drop},
        QueryCase{"AResponse", header(1, 0x8180, 1) + question, K::drop},
        QueryCase{"LabelOf64", header(2, 0x0100, 1) + label(64) + '\0' + typeA, K::formErr},
        QueryCase{"LabelPastTheEnd",
                  header(3, 0x0100, 1) + "\x07"
                                         "exam",
                  K::formErr},
        QueryCase{"NoQuestion", header(4, 0x0100, 0), K::formErr},
        QueryCase{"NoQuestionCountButAQuestion", header(4, 0x0100, 0) + question, K::formErr},
        QueryCase{"TwoQuestions", header(5, 0x0100, 2) + question + question, K::formErr},
        QueryCase{"PointerInTheQuestion", header(6, 0x0100, 1) + QByteArray::fromHex("c00c00010001"),
                  K::formErr},
        QueryCase{"PointerToItself", header(6, 0x0100, 1) + QByteArray::fromHex("03777777c00c00010001"),
                  K::formErr},
        QueryCase{"ExtendedLabelType", header(7, 0x0100, 1) + QByteArray::fromHex("41610000010001"),
                  K::formErr},
        QueryCase{"NameOf256Bytes",
                  header(8, 0x0100, 1) + label(63) + label(63) + label(63) + label(62) + '\0' + typeA,
                  K::formErr},
        QueryCase{"TypeCutShort", header(9, 0x0100, 1) + question.left(question.size() - 3), K::formErr},
        QueryCase{"OptCutShort", header(10, 0x0100, 1, 0, 0, 1) + question + opt.left(6), K::formErr, true},
        QueryCase{"RecordCountWithoutRecords", header(11, 0x0100, 1, 1) + question, K::formErr, true},
        QueryCase{"PointerLoopInARecord",
                  header(12, 0x0100, 1, 0, 0, 1) + question + QByteArray::fromHex("c01d"), K::formErr, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct AnswerCase {
    const char* name;
    QByteArray answer;
    const char* error; // empty: it answers the query
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

struct CheckAnswer : ::testing::TestWithParam<AnswerCase> {};

TEST_P(CheckAnswer, PassesOnlyAnAnswerToTheQuery) {
    const QByteArray query = header(0x1234, 0x0100, 1, 0, 0, 1) + question + opt;
    EXPECT_EQ(checkAnswer(query, GetParam().answer).toStdString(), GetParam().error);
}

const QByteArray anAddress = QByteArray::fromHex("c00c000100010000012c0004c0000201");

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckAnswer,
    ::testing::Values(
        AnswerCase{"TheAnswer", header(0x1234, 0x8180, 1, 1, 0, 1) + question + anAddress + opt, ""},
        AnswerCase{"NameInAnotherCase",
                   header(0x1234, 0x8180, 1) + QByteArray::fromHex("074578414d506c6503434f6d0000010001"), ""},
        AnswerCase{"ServfailWithoutQuestion", header(0x1234, 0x8182, 0), ""},
        AnswerCase{"RefusedWithoutQuestion", header(0x1234, 0x8185, 0), ""},
        AnswerCase{"Empty", QByteArray(), "resolver answered with an empty body"},
        AnswerCase{"FiveBytes", QByteArray::fromHex("1234818000"),
                   "resolver answer too short for a DNS message (5 bytes)"},
        AnswerCase{"HtmlPage", "<!DOCTYPE html><html><body>Sign in to the network</body></html>",
                   "resolver answer is not a DNS response"},
        AnswerCase{"TheQueryItself", header(0x1234, 0x0100, 1) + question,
                   "resolver answer is not a DNS response"},
        AnswerCase{"AnotherId", header(0x1235, 0x8180, 1) + question,
                   "resolver answered another query (id 4661, sent 4660)"},
        AnswerCase{"AnotherName",
                   header(0x1234, 0x8180, 1) + QByteArray::fromHex("076578616d706c6503636f6e0000010001"),
                   "resolver answered another question"},
        AnswerCase{"AnotherType",
                   header(0x1234, 0x8180, 1) + QByteArray::fromHex("076578616d706c6503636f6d00001c0001"),
                   "resolver answered another question"},
        AnswerCase{"AnotherClass",
                   header(0x1234, 0x8180, 1) + QByteArray::fromHex("076578616d706c6503636f6d0000010003"),
                   "resolver answered another question"},
        AnswerCase{"NoErrorWithoutQuestion", header(0x1234, 0x8180, 0), "resolver answered another question"},
        AnswerCase{"NxdomainWithoutQuestion", header(0x1234, 0x8183, 0),
                   "resolver answered another question"},
        AnswerCase{"TwoQuestions", header(0x1234, 0x8180, 2) + question + question,
                   "resolver answered another question"},
        AnswerCase{"QuestionCutShort", header(0x1234, 0x8180, 1) + question.left(10),
                   "resolver answer is malformed (its question cannot be read)"},
        AnswerCase{"QuestionPointsIntoTheHeader",
                   header(0x1234, 0x8180, 1) + QByteArray::fromHex("c00200010001"),
                   "resolver answer is malformed (its question cannot be read)"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
