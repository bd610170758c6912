// Every QML file of the application loads, and is created, without a warning.
#include "app/core/qml_scope.h"
#include "app/desktop/widgets/desk_theme.h"
#include "app/quelbor_app.h"
#include "app/ui_kit/kit_context.h"
#include "tests/support/app_test_support.h"

#include "tests/support/qt_test.h"

#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

QStringList collected;
QtMessageHandler previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        const QString category = QString::fromUtf8(context.category ? context.category : "");
        if (category.startsWith("qml") || category.startsWith("js") || category == "default")
            collected << message;
    }
    if (previous)
        previous(type, context, message);
}

QStringList appQmlFiles() {
    QStringList files;
    QDirIterator it(":/qt/qml/Quelbor/App", {"*.qml"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// Creates each file in `engine` and expects no warning of it; `mirrored` lays
// it out right to left.
void expectEachLoadsCleanly(QQmlEngine& engine, const QStringList& files, bool mirrored,
                            const std::string& label) {
    QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
        for (const auto& w : warnings)
            collected << w.toString();
    });
    // Restored on every way out: a failed load returns early, and a handler
    // left behind would become its own "previous" at the next install.
    struct Handler {
        Handler() { previous = qInstallMessageHandler(collect); }
        ~Handler() { qInstallMessageHandler(previous); }
    } handler;
    for (const auto& file : files) {
        collected.clear();
        QQmlComponent component(&engine, QUrl("qrc" + file));
        std::unique_ptr<QObject> object(component.beginCreate(engine.rootContext()));
        ASSERT_TRUE(object) << file.toStdString() << ": " << component.errorString().toStdString();
        if (mirrored && qobject_cast<QQuickItem*>(object.get())) {
            QQmlProperty(object.get(), "LayoutMirroring.enabled", qmlContext(object.get())).write(true);
            QQmlProperty(object.get(), "LayoutMirroring.childrenInherit", qmlContext(object.get()))
                .write(true);
        }
        component.completeCreate();
        // Give bindings, timers and loaders a moment to run.
        if (auto* item = qobject_cast<QQuickItem*>(object.get())) {
            item->setSize({1100, 680});
            QQuickWindow window;
            window.resize(1100, 680);
            item->setParentItem(window.contentItem());
            test::spinFor(std::chrono::milliseconds(30));
            item->setParentItem(nullptr);
        } else {
            test::spinFor(std::chrono::milliseconds(30));
        }
        object.reset();
        EXPECT_TRUE(collected.isEmpty()) << file.toStdString() << label << ":\n"
                                         << collected.join('\n').toStdString();
    }
}

// A file whose root needs properties given by its parent (a page's panels, a
// grid's tile) is made with them by that parent, and loads as part of it.
bool madeOnlyByItsParent(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    static const QRegularExpression rootRequired(QStringLiteral("^    required property "),
                                                 QRegularExpression::MultilineOption);
    return rootRequired.match(QString::fromUtf8(f.readAll())).hasMatch();
}

TEST(QmlFiles, EveryFileLoadsWithoutWarnings) {
    QStringList files = appQmlFiles();
    files.removeIf(madeOnlyByItsParent);
    ASSERT_GT(files.size(), 20);
    for (const auto& gate : {QJsonObject{}, QJsonObject{{"maintenance", true}}}) {
        auto prefs = SharedPreferences::inMemory();
        auto scope = test::appScope(prefs, "http://127.0.0.1:9", gate);
        QQmlEngine engine;
        attachScope(engine, *scope);
        kit::installKit(engine);
        QuelborApp::registerQmlTypes();
        expectEachLoadsCleanly(engine, files, false, "");
    }
}

// The desktop kit's files, each in both desktop palettes, right to left.
TEST(QmlFiles, EveryDesktopKitFileLoadsInBothPalettes) {
    QStringList files;
    QDirIterator it(":/qt/qml/Quelbor/Desk", {"*.qml"}, QDir::Files);
    while (it.hasNext())
        files << it.next();
    files.sort();
    ASSERT_GT(files.size(), 15);
    for (bool dark : {true, false}) {
        QQmlEngine engine;
        kit::installKit(engine,
                        {.motionPolicy = nullptr,
                         .haptics = nullptr,
                         .colorScheme = nullptr,
                         .theme = dark ? desk::DeskTheme::darkTheme() : desk::DeskTheme::lightTheme()});
        expectEachLoadsCleanly(engine, files, true, dark ? " (dark)" : " (light)");
    }
}

// The lines of QML `source` that hold Persian text outside comments, as
// "line: text". Strings, template strings and code all count.
QStringList persianLines(const QString& source) {
    const auto persian = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x0600 && u <= 0x06FF) || (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF);
    };
    QStringList found;
    const QStringList lines = source.split('\n');
    QChar quote;
    bool block = false;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString& line = lines[n];
        bool hit = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            const QChar next = i + 1 < line.size() ? line[i + 1] : QChar();
            if (block) {
                if (c == '*' && next == '/') {
                    block = false;
                    ++i;
                }
                continue;
            }
            if (!quote.isNull()) {
                if (c == '\\')
                    ++i;
                else if (c == quote)
                    quote = QChar();
                else if (persian(c))
                    hit = true;
                continue;
            }
            if (c == '/' && next == '/')
                break;
            if (c == '/' && next == '*') {
                block = true;
                ++i;
            } else if (c == '"' || c == '\'' || c == '`') {
                quote = c;
            } else if (persian(c)) {
                hit = true;
            }
        }
        if (quote != '`')
            quote = QChar(); // a plain string does not run on past its line
        if (hit)
            found << QString::number(n + 1) + ": " + line.trimmed();
    }
    return found;
}

TEST(QmlFiles, PersianTextFinderSkipsCommentsOnly) {
    const QString source = QStringLiteral("// همه\n"
                                          "Item { /* نام */ objectName: \"a\" }\n"
                                          "QText { text: \"روز\" } // روز\n"
                                          "QText { text: 'x' + `یک\n"
                                          "دو` }\n");
    EXPECT_EQ(persianLines(source),
              (QStringList{"3: QText { text: \"روز\" } // روز", "4: QText { text: 'x' + `یک", "5: دو` }"}));
}

// Every QML file of the application (its screens, the kit's and the desktop
// kit's components) takes its texts from C++; a Persian letter outside a
// comment belongs in a texts object.
TEST(QmlFiles, NoQmlFileHoldsPersianText) {
    const QString root = QStringLiteral(":/qt/qml/Quelbor/");
    QStringList paths;
    QDirIterator it(root, {"*.qml"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    QStringList modules;
    int checked = 0;
    for (const QString& path : paths) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++checked;
        const QString name = path.mid(root.size());
        modules << name.section('/', 0, 0);
        const QStringList left = persianLines(QString::fromUtf8(file.readAll()));
        EXPECT_TRUE(left.isEmpty()) << name.toStdString() << ":\n" << left.join('\n').toStdString();
    }
    modules.removeDuplicates();
    for (const char* module : {"App", "Kit", "Desk"})
        EXPECT_TRUE(modules.contains(QString::fromLatin1(module))) << module;
    EXPECT_GT(checked, 150);
}

TEST(QmlFiles, EveryRouteOfTheTableHasItsPage) {
    const auto files = appQmlFiles();
    auto entries = defaultPageTable(ReleaseChannel::direct);
    for (const auto& compact : pageTableFor(ReleaseChannel::direct, false))
        entries.push_back(compact);
    for (const auto& entry : entries) {
        EXPECT_TRUE(files.contains(":/qt/qml/Quelbor/App/" + entry.page)) << entry.page.toStdString();
        const QString child = entry.fixedArgs.value("childPage").toString();
        if (!child.isEmpty()) {
            EXPECT_TRUE(files.contains(":/qt/qml/Quelbor/App/" + child)) << child.toStdString();
        }
    }
    EXPECT_TRUE(files.contains(":/qt/qml/Quelbor/App/" + pageErrorView));
}

} // namespace
} // namespace quelbor
