// Persian texts keep the zero-width non-joiner where Persian spelling puts
// one: between "می"/"نمی" and the verb, before the plural "ها"/"های" and
// between a word and "شده". Every source and test file of the tree is read.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

const QChar kNonJoiner(0x200C);

// Words whose letters belong together although they look like the joined forms.
const QSet<QString> kAllowed{
    QStringLiteral("میز"),    QStringLiteral("میزان"),  QStringLiteral("میان"),    QStringLiteral("میانگین"),
    QStringLiteral("میل"),    QStringLiteral("میلیون"), QStringLiteral("میلیارد"), QStringLiteral("میدان"),
    QStringLiteral("میهمان"), QStringLiteral("میراث"),  QStringLiteral("میوه"),    QStringLiteral("تنها"),
    QStringLiteral("تنهایی"), QStringLiteral("انتها"),  QStringLiteral("انتهای"),  QStringLiteral("اشتها"),
    QStringLiteral("نشده"),   QStringLiteral("میلی"),
};

// Compounds of "کم" ("little") whose joined form reads as another word:
// "کمپینگ" is "camping", not "low-ping".
const QStringList kLowCompounds{
    QStringLiteral("پینگ"),
    QStringLiteral("تأخیر"),
    QStringLiteral("حجم"),
    QStringLiteral("مصرف"),
};

// Letters that join the letter after them: a missing non-joiner shows.
bool joinsForward(QChar c) {
    static const QString nonJoining = QStringLiteral("اآأإدذرزژوؤةۀ");
    return c.unicode() >= 0x0620 && c.unicode() <= 0x06FF && !nonJoining.contains(c);
}

// The joined form a part of a word (between non-joiners) shows, if any.
QString joinedForm(const QString& part) {
    if (kAllowed.contains(part))
        return {};
    for (const QString& prefix : {QStringLiteral("نمی"), QStringLiteral("می")})
        if (part.startsWith(prefix) && part.size() >= prefix.size() + 2)
            return QStringLiteral("\"%1\" glued to the verb").arg(prefix);
    for (const QString& plural : {QStringLiteral("هایی"), QStringLiteral("های"), QStringLiteral("ها")})
        if (part.endsWith(plural) && part.size() >= plural.size() + 2 &&
            joinsForward(part.at(part.size() - plural.size() - 1)))
            return QStringLiteral("\"%1\" glued to the noun").arg(plural);
    for (const QString& rest : kLowCompounds)
        if (part == QStringLiteral("کم") + rest)
            return QStringLiteral("\"کم\" glued to \"%1\"").arg(rest);
    for (qsizetype at = part.indexOf(QStringLiteral("شده"), 1); at > 0;
         at = part.indexOf(QStringLiteral("شده"), at + 1))
        if (joinsForward(part.at(at - 1)) && !(at == 1 && part.at(0) == QChar(0x0646)))
            return QStringLiteral("\"شده\" glued to the word before");
    return {};
}

QStringList joinedForms(const QString& text) {
    static const QRegularExpression word(
        QStringLiteral("[\\x{0620}-\\x{064A}\\x{066E}-\\x{06D3}\\x{200C}]+"));
    QStringList found;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        for (const QString& part : w.split(kNonJoiner, Qt::SkipEmptyParts))
            if (const QString why = joinedForm(part); !why.isEmpty())
                found << w + QStringLiteral(": ") + why;
    }
    return found;
}

TEST(PersianSpelling, TheCommonJoinedFormsAreCaught) {
    struct Case {
        const char* text;
        bool joined;
    };
    for (const Case& c : {
             Case{"ارتباط برقرار نمیشود", true},
             Case{"ارتباط برقرار نمی\u200cشود", false},
             Case{"میکنید", true},
             Case{"درخواستهای DNS", true},
             Case{"درخواست\u200cهای DNS", false},
             Case{"سرویسها", true},
             Case{"کارها", false}, // the letter before "ها" does not join: nothing shows
             Case{"ارسالشده", true},
             Case{"ارسال\u200cشده", false},
             Case{"نشده", false},
             Case{"میزان تنها کمی قدیمی", false},
             Case{"مسیر کمپینگ", true},
             Case{"مسیر کم\u200cپینگ", false},
             Case{"کمتر و کمترین", false},
         })
        EXPECT_EQ(!joinedForms(QString::fromUtf8(c.text)).isEmpty(), c.joined) << c.text;
}

TEST(PersianSpelling, EveryTextOfTheTreeKeepsItsNonJoiners) {
    const QString top = QStringLiteral(QUELBOR_SOURCE_DIR);
    // This file's own examples are joined on purpose.
    const QString self = top + QStringLiteral("/tests/persian_spelling_test.cpp");
    QStringList problems;
    int files = 0;
    for (const char* dir : {"app", "tools", "tests", "cmd", "kestrivon"}) {
        QDirIterator it(top + QLatin1Char('/') + QLatin1String(dir),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qml"),
                         QStringLiteral("*.js"), QStringLiteral("*.sh")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).canonicalFilePath() == QFileInfo(self).canonicalFilePath())
                continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            ++files;
            const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i)
                for (const QString& p : joinedForms(lines[i]))
                    problems << QStringLiteral("%1:%2: %3").arg(path.mid(top.size() + 1)).arg(i + 1).arg(p);
        }
    }
    EXPECT_GT(files, 50);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

} // namespace
