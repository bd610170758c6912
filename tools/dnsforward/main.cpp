// dnsforward --doh-url URL [--bootstrap IP[,IP...]] [--ca-file PEM]
//
// Runs one DnsForwarder as the application would: binds the first free
// loopback candidate at port 53 (and ::1), forwards over DNS-over-HTTPS,
// and prints its counters when it ends on SIGINT or SIGTERM.

#include "app/features/dns/dns_forwarder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace quelbor;

namespace {

#ifdef Q_OS_UNIX
int signalPipe[2] = {-1, -1};
void onSignal(int sig) {
    const char c = char(sig);
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}
#endif

void print(const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printError(const QString& line) {
    std::fputs(("dnsforward: " + line).toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

} // namespace

int main(int argc, char** argv) {
    // Qt's own event loop rather than GLib's, as on the application's DNS
    // thread (dns_thread.cpp): GLib's costs a wake-up write for every socket
    // notifier switched and every posted event.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dnsforward"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local DNS server on loopback port 53 that forwards over DNS-over-HTTPS."));
    parser.addHelpOption();
    const QCommandLineOption urlOption(QStringLiteral("doh-url"), QStringLiteral("The https DoH URL."),
                                       QStringLiteral("URL"));
    const QCommandLineOption bootstrapOption(
        QStringLiteral("bootstrap"),
        QStringLiteral("Addresses of the DoH host, comma-separated, IPv4 first."),
        QStringLiteral("IP[,IP...]"));
    const QCommandLineOption caOption(QStringLiteral("ca-file"),
                                      QStringLiteral("Extra trust anchor (PEM) besides the system roots."),
                                      QStringLiteral("PEM"));
    parser.addOptions({urlOption, bootstrapOption, caOption});
    parser.process(app);

    const QString url = parser.value(urlOption);
    if (url.isEmpty()) {
        printError(QStringLiteral("--doh-url is required"));
        return 2;
    }
    if (!url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        printError(QStringLiteral("the DoH URL must be https"));
        return 2;
    }
    QList<QHostAddress> bootstrap;
    for (const QString& ip : parser.value(bootstrapOption).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QHostAddress a(ip.trimmed());
        if (a.isNull()) {
            printError(QStringLiteral("not an IP address: ") + ip);
            return 2;
        }
        bootstrap << a;
    }
    DnsForwarder::Options options;
    if (parser.isSet(caOption)) {
        QFile f(parser.value(caOption));
        if (!f.open(QIODevice::ReadOnly)) {
            printError(QStringLiteral("cannot read ") + f.fileName());
            return 2;
        }
        options.extraCaCertificates = QSslCertificate::fromData(f.readAll(), QSsl::Pem);
        if (options.extraCaCertificates.isEmpty()) {
            printError(QStringLiteral("no PEM certificate in ") + f.fileName());
            return 2;
        }
    }

    DnsForwarder forwarder(url, bootstrap, options);
    if (!forwarder.start()) {
        printError(forwarder.bindError());
        return 1;
    }
    print(QStringLiteral("listening on ") + forwarder.boundAddress() + QStringLiteral(":53"));
    if (forwarder.hasIpv6())
        print(QStringLiteral("listening on [::1]:53"));

#ifdef Q_OS_UNIX
    if (::pipe(signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
#endif
    const int rc = app.exec();
    print(QStringLiteral("answered %1, failed %2").arg(forwarder.answered()).arg(forwarder.failed()));
    if (!forwarder.lastError().isEmpty())
        print(QStringLiteral("last error: ") + forwarder.lastError());
    forwarder.stop();
    return rc;
}
