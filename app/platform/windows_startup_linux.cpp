#include "app/platform/windows_startup.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace quelbor {

namespace {
namespace autostart {
// An argument of the Exec key: quoted, with the characters the key reserves
// escaped, then the backslashes escaped again as the entry's string type asks.
QString execArgument(const QString& path) {
    QString quoted;
    for (QChar c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return '"' + quoted + '"';
}
} // namespace autostart
} // namespace

QString WindowsStartup::location() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/quelbor_dns.desktop");
}

bool WindowsStartup::isEnabled(const QString& program) {
    QFile file(location());
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << "startup: could not read the Run key: " + file.errorString();
        return false;
    }
    const QString wanted = autostart::execArgument(QDir::toNativeSeparators(program)).toLower();
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1String("Exec=")))
            return line.mid(5).toLower().contains(wanted);
    }
    return false;
}

bool WindowsStartup::setEnabled(bool on, const QString& program) {
    const QString path = location();
    if (!on) {
        if (!QFile::exists(path) || QFile::remove(path))
            return true;
        qDebug().noquote() << "startup: could not write the Run key: the entry could not be removed";
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qDebug().noquote() << "startup: could not write the Run key: no autostart folder";
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qDebug().noquote() << "startup: could not write the Run key: " + file.errorString();
        return false;
    }
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Quelbor DNS\nExec=") +
                          autostart::execArgument(QDir::toNativeSeparators(program)) +
                          QStringLiteral(" --minimised\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    file.write(entry.toUtf8());
    if (!file.commit()) {
        qDebug().noquote() << "startup: could not write the Run key: " + file.errorString();
        return false;
    }
    return true;
}

} // namespace quelbor
