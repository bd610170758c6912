// quelbor_dns: the desktop application.
#include "app/quelbor_app.h"
#include "app/startup.h"

#include <QTimer>

int main(int argc, char** argv) {
    quelbor::QuelborApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quelbor"));
    QApplication::setApplicationName(QStringLiteral("quelbor_dns"));
    QApplication::setQuitOnLastWindowClosed(true);
    quelbor::Startup startup;
    QTimer::singleShot(0, &app, [&] { startup.begin(QApplication::arguments()); });
    return app.exec();
}
