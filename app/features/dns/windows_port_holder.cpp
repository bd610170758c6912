#include "app/features/dns/windows_port_holder.h"

#include "app/net/json_answer_fields.h"
#include "app/platform/process_command_runner.h"
#include "app/platform/windows_scripts.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace quelbor {

using namespace std::chrono_literals;

const QString& WindowsPortHolder::script() {
    static const QString s = windows_scripts::portOwner();
    return s;
}

std::optional<WindowsPortHolder> WindowsPortHolder::parse(const QString& output, QString* error) {
    auto fail = [error](QString why) -> std::optional<WindowsPortHolder> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    const QString text = output.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return fail(QStringLiteral("unreadable output"));
    const QJsonObject o = doc.object();
    const QJsonValue pid = o.value(QStringLiteral("pid"));
    const QJsonValue name = o.value(QStringLiteral("name"));
    const auto pidNumber = json::wholeNumber(pid);
    if (!pidNumber)
        return fail(QStringLiteral("no process id in the output"));
    if (!name.isString() || name.toString().isEmpty())
        return fail(QStringLiteral("no process name in the output"));
    return WindowsPortHolder{name.toString(), *pidNumber};
}

QCoro::Task<std::optional<WindowsPortHolder>> WindowsPortHolder::forPort(CommandRunner& runner) {
    co_return co_await forPort(runner, powerShellProgram());
}

QCoro::Task<std::optional<WindowsPortHolder>> WindowsPortHolder::forPort(CommandRunner& runner,
                                                                         QString powerShell) {
    QString error;
    try {
        const CommandResult r = co_await runner.run(
            powerShell, powerShellArguments(windows_scripts::withSystemModules(script())), 6s);
        if (!r.started)
            error = QStringLiteral("PowerShell did not start") +
                    (r.errorOutput.isEmpty() ? QString() : QStringLiteral(": ") + r.errorOutput.trimmed());
        else if (r.timedOut)
            error = QStringLiteral("PowerShell did not finish within 6s");
        else if (auto holder = parse(r.output, &error))
            co_return holder;
        else if (error.isEmpty())
            co_return std::nullopt; // nobody holds the port
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    qDebug().noquote() << "port holder: could not be identified —" << error;
    co_return std::nullopt;
}

bool WindowsPortHolder::isOurself() const {
    return name.toLower().contains(QLatin1String("quelbor"));
}

bool WindowsPortHolder::isWindowsService() const {
    return name.toLower() == QLatin1String("svchost");
}

QString WindowsPortHolder::advice() const {
    if (isOurself())
        return QStringLiteral("یک نسخهٔ دیگر از همین برنامه (شمارهٔ ") + QString::number(pid) +
               QStringLiteral(
                   ") هنوز در حال اجراست و پورت DNS را نگه داشته است. آن را از Task Manager "
                   "ببندید یا کامپیوتر را یک بار راه‌اندازی مجدد کنید.");
    if (isWindowsService())
        return QStringLiteral(
            "پورت DNS در اختیار سرویس اشتراک اتصال اینترنت ویندوز (Internet Connection Sharing) است. اگر "
            "Mobile hotspot روشن است آن را خاموش کنید و دوباره تلاش کنید.");
    return QStringLiteral("پورت DNS در اختیار «") + name +
           QStringLiteral("» است. آن برنامه را ببندید و دوباره تلاش کنید.");
}

} // namespace quelbor
