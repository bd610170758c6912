// Every text a screen's QML names is a property of that screen's texts object:
// a mistyped name fails here even where the binding runs only with data (a
// delegate, a loaded card) that the load test never creates.
#include "app/features/auth/sign_in_form.h"
#include "app/features/billing/billing_texts.h"
#include "app/features/billing/plans_page_model.h"
#include "app/features/consoles/consoles_screen_model.h"
#include "app/features/devices/devices_controller.h"
#include "app/features/kestrivon/exits/exit_picker.h"
#include "app/features/kestrivon/screens/route_page.h"
#include "app/features/logs/query_logs.h"
#include "app/features/settings/settings_model.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

struct ScreenTexts {
    const char* files;   // matches the paths under the application's QML module
    const char* pattern; // captures the text's name
    const QMetaObject* texts;
};

const ScreenTexts screens[] = {
    {"^features/consoles/", R"(\btexts\.(\w+))", &ConsolesTexts::staticMetaObject},
    {"^features/settings/", R"(\btexts\.(\w+))", &SettingsTexts::staticMetaObject},
    {"^features/auth/", R"(\btexts\.(\w+))", &SignInTexts::staticMetaObject},
    {"^desktop/pages/(DeskRoutePage\\.qml|route_page/)", R"(\b(?:tx|texts)\.(\w+))",
     &RoutePageTexts::staticMetaObject},
    {"^features/kestrivon/exits/", R"(\btexts\.(\w+))", &ExitPickerTexts::staticMetaObject},
    {"", R"(\bDevicesTexts\.(\w+))", &DevicesTexts::staticMetaObject},
    {"", R"(\bQueryLogsTexts\.(\w+))", &QueryLogsTexts::staticMetaObject},
    {"^features/billing/", R"(\btexts\.(\w+))", &billing::BillingTexts::staticMetaObject},
    // The plans page and its parts in plans_page/ read the page model's texts.
    {"^desktop/pages/", R"(\bplans\.texts\.(\w+))", &billing::PlansPageTexts::staticMetaObject},
};

void PrintTo(const ScreenTexts& screen, std::ostream* out) {
    *out << screen.texts->className();
}

class ScreenTextNames : public testing::TestWithParam<ScreenTexts> {};

TEST_P(ScreenTextNames, EveryNameTheQmlReadsIsAText) {
    const ScreenTexts& screen = GetParam();
    const QRegularExpression name(QString::fromLatin1(screen.pattern));
    const QRegularExpression files(QString::fromLatin1(screen.files));
    const QString module = QStringLiteral(":/qt/qml/Quelbor/App/");
    int read = 0;
    QDirIterator it(module, {"*.qml"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!files.match(path.mid(module.size())).hasMatch())
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString source = QString::fromUtf8(file.readAll());
        for (const auto& match : name.globalMatch(source)) {
            ++read;
            const QByteArray text = match.captured(1).toLatin1();
            EXPECT_GE(screen.texts->indexOfProperty(text.constData()), 0)
                << file.fileName().toStdString() << " reads " << screen.texts->className() << "."
                << text.constData() << ", which it does not have";
        }
    }
    // A pattern that matches nothing would pass on anything.
    EXPECT_GT(read, 0) << screen.texts->className();
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenTextNames, testing::ValuesIn(screens),
                         [](const testing::TestParamInfo<ScreenTexts>& info) {
                             const std::string name = info.param.texts->className();
                             return name.substr(name.rfind(':') + 1);
                         });

} // namespace
} // namespace quelbor
