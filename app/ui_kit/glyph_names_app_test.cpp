// Every icon name the application's QML and C++ give to a glyph is in the icon
// table and draws: no blank, no placeholder. The names are read from the
// sources (the places that name an icon: a glyph's `name`, an `icon`, `glyph`
// or `selectedIcon` property or key, what an icon function returns), and from
// the tables that hold them by position (the palette's commands, the
// account's tiles).
#include "app/features/account/account_hub.h"
#include "app/features/account/account_page_model.h"
#include "app/features/dns/engine_state.h"
#include "app/features/shell/desk_actions.h"
#include "app/features/shell/desk_shell.h"
#include "app/ui_kit/glyph_painter.h"

#include "tests/support/qt_test.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace quelbor {
namespace {

// Where each name was first seen, for the failure message.
using Found = std::map<QString, QString>;

const QRegularExpression& iconWord() {
    static const QRegularExpression re(QStringLiteral("^[a-z][a-z0-9]*([_-][a-z0-9]+)*$"));
    return re;
}

// The text of an expression starting at `from`: up to a comma, semicolon or
// closing bracket at its own depth.
QString expressionAt(const QString& text, qsizetype from) {
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = true;
        else if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            if (--depth < 0)
                return text.mid(from, i - from);
        } else if ((c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('\n')) && depth == 0) {
            // A ternary goes on over lines; a new property does not.
            if (c == QLatin1Char('\n')) {
                const QString rest = text.mid(i + 1, 200).trimmed();
                if (rest.startsWith(QLatin1Char('?')) || rest.startsWith(QLatin1Char(':')))
                    continue;
            }
            return text.mid(from, i - from);
        }
    }
    return text.mid(from);
}

// The text of the block whose opening brace is just before `from`.
QString blockAt(const QString& text, qsizetype from) {
    int depth = 1;
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('{'))
            ++depth;
        else if (text[i] == QLatin1Char('}') && --depth == 0)
            return text.mid(from, i - from);
    }
    return text.mid(from);
}

// The string literals of an expression that can be its value: not the ones
// compared with something (`kind === "failed" ? …`).
QStringList valueLiterals(const QString& expr) {
    static const QRegularExpression literal(QStringLiteral("\"([^\"\\\\]*)\""));
    static const QRegularExpression comparedBefore(
        QStringLiteral("(==|!=)=?\\s*(QLatin1String\\(|QStringLiteral\\(|u)?\\s*$"));
    static const QRegularExpression comparedAfter(QStringLiteral("^\\)?\\s*(==|!=)"));
    static const QRegularExpression callBefore(QStringLiteral("([\\w:]+)\\s*\\($"));
    static const QStringList wrappers{"QStringLiteral",    "QLatin1String", "QString::fromLatin1",
                                      "QString::fromUtf8", "QString",       "u"};
    QStringList out;
    for (auto it = literal.globalMatch(expr); it.hasNext();) {
        const auto m = it.next();
        const QString before = expr.left(m.capturedStart());
        const QString after = expr.mid(m.capturedEnd());
        if (comparedBefore.match(before).hasMatch() || comparedAfter.match(after).hasMatch())
            continue;
        // An argument of a call (a key read from JSON, say) is not the value;
        // the string wrappers are.
        int depth = 0;
        qsizetype open = -1;
        for (qsizetype i = before.size() - 1; i >= 0 && open < 0; --i) {
            if (before[i] == QLatin1Char(')'))
                ++depth;
            else if (before[i] == QLatin1Char('(') && depth-- == 0)
                open = i;
        }
        if (open >= 0) {
            const auto call = callBefore.match(before.left(open + 1));
            if (call.hasMatch() && !wrappers.contains(call.captured(1)))
                continue;
        }
        if (iconWord().match(m.captured(1)).hasMatch())
            out << m.captured(1);
    }
    return out;
}

// Keys named for an icon whose values are something else, with the file that
// says so: the activation steps' "icon" is the step's state; its glyph is "glyph".
const std::map<QString, QStringList>& notGlyphs() {
    static const std::map<QString, QStringList> t{
        {"activation_card.cpp", {"done", "optional"}},
    };
    return t;
}

void add(Found& found, const QStringList& names, const QString& where) {
    const QString file = where.section(QLatin1Char('/'), -1).section(QLatin1Char(':'), 0, 0);
    const auto skip = notGlyphs().find(file);
    for (const QString& n : names)
        if (skip == notGlyphs().end() || !skip->second.contains(n))
            found.emplace(n, where);
}

QString read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

int lineOf(const QString& text, qsizetype at) {
    return int(text.left(at).count(QLatin1Char('\n'))) + 1;
}

// QML: `name:` inside a glyph element, and the icon-naming properties and
// object keys anywhere.
void scanQml(const QString& path, Found& found) {
    static const QStringList glyphTypes{"QGlyph",       "AccountGlyph", "BillingGlyph", "DeskGlyph",
                                        "DeskPageIcon", "HomeIcon",     "AccountIcon"};
    static const QRegularExpression opener(QStringLiteral("^\\s*(?:[\\w.]+\\s*:\\s*)?([A-Z][\\w.]*)\\s*\\{"));
    static const QRegularExpression nameProp(QStringLiteral("(?:^|[{;]\\s*)name\\s*:\\s*"));
    static const QRegularExpression iconProp(
        QStringLiteral("(?:^|[{;,]\\s*|property\\s+string\\s+)(icon|selectedIcon|glyph)\\s*:\\s*"));
    const QString text = read(path);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList stack;
    qsizetype offset = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].section(QStringLiteral("//"), 0, 0);
        const auto open = opener.match(line);
        const int balance = int(line.count(QLatin1Char('{')) - line.count(QLatin1Char('}')));
        if (open.hasMatch())
            stack << open.captured(1);
        else
            for (int k = 0; k < balance; ++k)
                stack << QString();
        const QString where = path + QLatin1Char(':') + QString::number(i + 1);
        const QString top = stack.isEmpty() ? QString() : stack.last();
        if (glyphTypes.contains(top))
            for (auto it = nameProp.globalMatch(line); it.hasNext();)
                add(found, valueLiterals(expressionAt(text, offset + it.next().capturedEnd())), where);
        for (auto it = iconProp.globalMatch(line); it.hasNext();)
            add(found, valueLiterals(expressionAt(text, offset + it.next().capturedEnd())), where);
        const int closes = open.hasMatch()
                               ? int(line.count(QLatin1Char('}')) - line.count(QLatin1Char('{'))) + 1
                               : -std::min(balance, 0);
        for (int k = 0; k < closes && !stack.isEmpty(); ++k)
            stack.removeLast();
        offset += lines[i].size() + 1;
    }
}

// C++: `{"icon", …}` and `{"glyph", …}` pairs, assignments to an icon or a
// glyph, and what the functions named for an icon return.
void scanCpp(const QString& path, Found& found) {
    static const QRegularExpression pair(
        QStringLiteral("\\{\\s*(?:QStringLiteral\\()?\"(?:icon|glyph)\"\\)?\\s*,"));
    static const QRegularExpression assign(QStringLiteral("\\b(?:icon|glyph)\\s*=(?!=)"));
    static const QRegularExpression function(
        QStringLiteral("\\b(?:\\w+::)?(?:iconFor|icon|glyphFor)\\s*\\([^)]*\\)\\s*(?:const\\s*)?\\{"));
    static const QRegularExpression ret(QStringLiteral("\\breturn\\b"));
    const QString text = read(path);
    for (const auto* re : {&pair, &assign})
        for (auto it = re->globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            add(found, valueLiterals(expressionAt(text, m.capturedEnd())),
                path + QLatin1Char(':') + QString::number(lineOf(text, m.capturedStart())));
        }
    for (auto it = function.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString body = blockAt(text, m.capturedEnd());
        for (auto r = ret.globalMatch(body); r.hasNext();)
            add(found, valueLiterals(expressionAt(body, r.next().capturedEnd())),
                path + QLatin1Char(':') + QString::number(lineOf(text, m.capturedStart())));
    }
}

Found namesOfTheTree() {
    Found found;
    const QString root = QStringLiteral(QUELBOR_SOURCE_DIR "/app");
    QDirIterator it(root, {"*.qml", "*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String("_test.cpp")) || path.contains(QLatin1String("_test_support")))
            continue;
        if (path.endsWith(QLatin1String(".qml")))
            scanQml(path, found);
        else
            scanCpp(path, found);
    }
    for (const auto phase : {ConnectionPhase::off, ConnectionPhase::connected, ConnectionPhase::failed})
        for (const bool route : {false, true}) {
            EngineState state;
            state.phase = phase;
            for (const DeskCommand& c : deskCommands(state, route, [](const QString&) { return true; }))
                found.emplace(c.icon, QStringLiteral("the palette's command ") + c.title);
        }
    for (const QVariantList& list : {DeskShell::destinations(), DeskShell::footers()})
        for (const QVariant& v : list) {
            const QVariantMap entry = v.toMap();
            for (const char* key : {"icon", "selectedIcon"})
                found.emplace(entry.value(key).toString(),
                              QStringLiteral("the pane's entry ") + entry.value("label").toString());
        }
    for (const auto& t : account_page::tiles(3))
        found.emplace(t.icon, QStringLiteral("the account tile ") + t.title);
    for (const auto& section : account_hub::sections(3))
        for (const auto& r : section.rows)
            found.emplace(r.icon, QStringLiteral("the account row ") + r.title);
    return found;
}

// A glyph draws when a fair share of its square is painted, in the colour asked.
void expectDraws(const QString& name, const QString& where) {
    ASSERT_TRUE(kit::glyphKnown(name)) << name.toStdString() << " (used at " << where.toStdString()
                                       << ") is not in app/ui_kit/glyphs/glyphs.txt";
    const QImage img = kit::glyphImage(kit::glyphPath(name), QSize(48, 48), QColor(0x12, 0x34, 0x56));
    ASSERT_FALSE(img.isNull()) << name.toStdString();
    int painted = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() == 255) {
                ++painted;
                EXPECT_EQ(c.rgb(), QColor(0x12, 0x34, 0x56).rgb()) << name.toStdString();
            }
        }
    EXPECT_GT(painted, 48 * 48 / 40) << name.toStdString() << " draws (nearly) nothing";
}

TEST(GlyphNames, TheScanFindsTheNamesOfEveryKindOfPlace) {
    // A fixture of the places the scan reads, and the words it must leave alone.
    const Found found = [] {
        Found f;
        const QString qml = QStringLiteral(
            "Item {\n"
            "    QGlyph { name: root.on ? \"shield\" : root.phase === \"failed\" ? \"priority\" : \"power\" }\n"
            "    Text { name: \"not-an-icon\" }\n"
            "    property string icon: \"inbox\"\n"
            "    readonly property var rows: [ { label: \"x\", icon: \"bolt_outlined\", selectedIcon: "
            "\"bolt_rounded\" } ]\n"
            "    DeskButton { icon: page.ok\n"
            "        ? \"check\"\n"
            "        : \"info\"; label: \"Ok\" }\n"
            "}\n");
        const QString cpp = QStringLiteral(
            "QVariantMap m{{\"icon\", done ? \"check-circle\" : \"circle\"}, {\"label\", \"bolt-label\"}};\n"
            "const QString glyph = platform == QLatin1String(\"android\") ? QStringLiteral(\"phone-android\")\n"
            "                                                          : QStringLiteral(\"desktop\");\n"
            "s.icon = json::trimmed(o, \"icon-key\");\n"
            "QString Thing::iconFor(const QString& t) {\n"
            "    if (t == \"payment\")\n"
            "        return QStringLiteral(\"receipt\");\n"
            "    return QStringLiteral(\"info\");\n"
            "}\n");
        QTemporaryDir dir;
        for (const auto& [name, body] :
             {std::pair{QStringLiteral("F.qml"), qml}, {QStringLiteral("f.cpp"), cpp}}) {
            QFile out(dir.filePath(name));
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(body.toUtf8());
        }
        scanQml(dir.filePath("F.qml"), f);
        scanCpp(dir.filePath("f.cpp"), f);
        return f;
    }();
    QStringList names;
    for (const auto& [n, w] : found)
        names << n;
    EXPECT_EQ(names,
              (QStringList{"bolt_outlined", "bolt_rounded", "check", "check-circle", "circle", "desktop",
                           "inbox", "info", "phone-android", "power", "priority", "receipt", "shield"}));
}

TEST(GlyphNames, EveryNameTheTreeGivesAGlyphDraws) {
    const Found found = namesOfTheTree();
    // The scan reaches every kind of place: far more names than a handful.
    ASSERT_GT(found.size(), 50u);
    for (const auto& [name, where] : found) {
        SCOPED_TRACE(name.toStdString());
        expectDraws(name, where);
    }
}

TEST(GlyphNames, EveryRowOfTheTableDraws) {
    const QStringList names = kit::glyphNames();
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names)
        expectDraws(name, QStringLiteral("the table"));
}

TEST(GlyphNames, FlagsAndBrandMarksComeFromTheirSets) {
    struct Case {
        QString input;
        bool flag;
        bool found;
    };
    const Case cases[] = {{"DE", true, true},       {"nl", true, true},      {" ir ", true, true},
                          {"gb-eng", true, true},   {"zz", true, false},     {"../glyphs/bolt", true, false},
                          {"", true, false},        {"Steam ", false, true}, {"pubg-mobile", false, true},
                          {"amazon", false, false}, {"", false, false}};
    for (const Case& c : cases) {
        const QString path = c.flag ? kit::flagPath(c.input) : kit::brandPath(c.input);
        EXPECT_EQ(!path.isEmpty(), c.found) << c.input.toStdString();
        if (path.isEmpty())
            continue;
        // Flags keep their own colours; marks take the tint.
        const QImage img = kit::glyphImage(path, QSize(40, 30), c.flag ? QColor() : QColor(Qt::red));
        ASSERT_FALSE(img.isNull()) << c.input.toStdString();
        QSet<QRgb> colours;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) == 255)
                    colours.insert(img.pixel(x, y));
        if (c.flag)
            EXPECT_GE(colours.size(), 2) << c.input.toStdString();
        else
            EXPECT_EQ(colours, (QSet<QRgb>{QColor(Qt::red).rgba()})) << c.input.toStdString();
    }
}

// A 4:3 flag in a 3:2 box: no empty band at the sides, its top and bottom cut
// off, and the rounded corners left clear.
TEST(GlyphNames, ACoveringFlagFillsItsBoxInsideTheCorners) {
    QImage box(QSize(60, 40), QImage::Format_ARGB32_Premultiplied);
    box.fill(Qt::transparent);
    {
        QPainter p(&box);
        kit::paintGlyphCovering(p, QRectF(0, 0, 60, 40), kit::flagPath("de"), 8);
    }
    // Germany's bands: black, red, gold from the top; covering cuts an eighth of
    // the height off each end, so the middle band still sits in the middle.
    for (int x : {0, 30, 59})
        EXPECT_EQ(qAlpha(box.pixel(x, 20)), 255) << x;
    EXPECT_EQ(qAlpha(box.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(box.pixel(59, 39)), 0);
    const QColor top = box.pixelColor(30, 2), middle = box.pixelColor(30, 20),
                 bottom = box.pixelColor(30, 37);
    EXPECT_LT(top.value(), 40);
    EXPECT_GT(middle.red(), 150);
    EXPECT_LT(middle.green(), 60);
    EXPECT_GT(bottom.green(), 150);
}

TEST(GlyphNames, TheNoticesCarryEveryLicence) {
    const QString notices = kit::thirdPartyNotices();
    for (const char* part : {"@material-design-icons/svg@", "Apache License", "flag-icons@", "MIT License",
                             "simple-icons@", "CC0 1.0 Universal", "SIL Open Font License"})
        EXPECT_TRUE(notices.contains(QLatin1String(part))) << part;
}

} // namespace
} // namespace quelbor
