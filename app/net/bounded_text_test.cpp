#include "app/net/bounded_text.h"
#include "app/net/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

TEST(BoundedText, CutsToTheRoomWithAnEllipsisAndKeepsSurrogatePairsWhole) {
    EXPECT_EQ(boundedText("کوتاه", 5), "کوتاه");
    EXPECT_EQ(boundedText("abcdef", 4), QString("abc") + QChar(0x2026));
    // "ab" then an emoji (two UTF-16 units): the pair is not split.
    const QString emoji = QString("ab") + QString::fromUcs4(U"\U0001F600") + "cd";
    const QString cut = boundedText(emoji, 4);
    EXPECT_EQ(cut, QString("ab") + QChar(0x2026));
    EXPECT_LE(boundedText(QString(1 << 20, 'x'), textRoom::line).size(), textRoom::line);
}

TEST(BoundedText, EveryTextOfAnAnswerIsCut) {
    const QString huge(1 << 20, QChar(0x0645));
    QJsonValue v = QJsonObject{
        {"title", huge}, {"items", QJsonArray{QJsonObject{{"org", huge}, {"n", 1}}, "ok"}}, {huge, true}};
    ASSERT_TRUE(boundTexts(v, 100));
    const QJsonObject o = v.toObject();
    EXPECT_EQ(o.value("title").toString().size(), 100);
    EXPECT_EQ(o.value("items")[0]["org"].toString().size(), 100);
    EXPECT_EQ(o.value("items")[0]["n"].toInt(), 1);
    EXPECT_EQ(o.value("items")[1].toString(), "ok");
    EXPECT_EQ(o.keys().size(), 3);
    QJsonValue small = QJsonObject{{"a", "b"}};
    EXPECT_FALSE(boundTexts(small, 100));
}

TEST(BoundedText, TheClientDecodesNoTextLongerThanItsRoom) {
    const QByteArray big = QJsonDocument(QJsonObject{{"title", QString(1 << 20, 'x')}}).toJson();
    const HttpBody json = decodeBody("application/json", big);
    EXPECT_EQ(json.json.toObject().value("title").toString().size(), textRoom::answer);
    const HttpBody text = decodeBody("text/html", QByteArray(1 << 20, 'y'));
    EXPECT_EQ(text.text.size(), textRoom::answer);
}

} // namespace
} // namespace quelbor
