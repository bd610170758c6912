// The desktop route page's QML holds views only: no Persian text outside its
// comments, so every text the page shows comes from its model's texts.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

bool hasPersian(const QString& line) {
    for (const QChar c : line)
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return true;
    return false;
}

TEST(RoutePageQml, NoPersianTextOutsideComments) {
    const QString root = QStringLiteral(QUELBOR_SOURCE_DIR "/app/desktop/pages/");
    QStringList files{root + QStringLiteral("DeskRoutePage.qml")};
    QDirIterator it(root + QStringLiteral("route_page"), {QStringLiteral("*.qml")});
    while (it.hasNext())
        files << it.next();
    ASSERT_GT(files.size(), 1) << "the page's panels are there";
    const QRegularExpression comment(QStringLiteral("//.*$"));
    for (const QString& path : files) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        int number = 0;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            ++number;
            QString code = line;
            code.remove(comment);
            EXPECT_FALSE(hasPersian(code)) << path.toStdString() << ":" << number;
        }
    }
}

} // namespace
} // namespace quelbor
