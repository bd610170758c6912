// quelbor_devservice [--port N] [--listen ADDRESS] [--cert PEM --key PEM] [--access-ttl SECONDS]
//                    [--dev-code CODE] [--resend-after SECONDS] [--mutate SEED [--mutate-kinds K,…]]
// The development stand-in of the service API; see docs/service-client.md.
#include "tools/devservice/dev_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>

#include <cstdio>

// Turns the command line into service options, starts the development service and then hands the
// thread to the Qt event loop. Options are parsed first and copied into one Options value, which
// is checked before the service is built from it. Bad usage ends with exit code 2 and a failed
// start with 1, so a calling script can tell them apart. The greeting lines are printed after
// start() has succeeded, so seeing them means the service is listening.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("quelbor_devservice");
    QCommandLineParser cli;
    cli.setApplicationDescription("Development stand-in of the service API (not part of the product).");
    cli.addHelpOption();
    cli.addOptions({
        {"port", "Port to listen on (0: any free port).", "port", "8443"},
        {"listen", "Address to listen on (loopback by default).", "address", "127.0.0.1"},
        {"cert", "Server certificate chain (PEM) for HTTPS.", "file"},
        {"key", "Private key (PEM) of the certificate.", "file"},
        {"access-ttl", "Lifetime of an access token in seconds.", "seconds", "900"},
        {"dev-code", "One-time code accepted besides the printed ones.", "code", "123456"},
        {"resend-after", "Seconds before a new one-time code may be asked for.", "seconds", "120"},
        {"mutate", "Spoil the answers by this seed (the bad-answer mode; docs/service-client.md).", "seed"},
        {"mutate-kinds", "With --mutate: the kinds of spoiling, by name, comma-separated (default all).",
         "kinds"},
    });
    // process() prints the help or a parse error and exits by itself, so the lines below run with
    // known options.
    cli.process(app);

    quelbor::dev::DevService::Options options;
    options.address = QHostAddress(cli.value("listen"));
    options.port = cli.value("port").toUShort();
    options.certificateFile = cli.value("cert");
    options.keyFile = cli.value("key");
    options.accessTtlSeconds = cli.value("access-ttl").toInt();
    options.devCode = cli.value("dev-code");
    options.resendAfterSeconds = cli.value("resend-after").toInt();
    // The option has no default value, so isSet() tells an absent seed from a given one; an
    // explicit 0 still sets mutateSeed.
    if (cli.isSet("mutate"))
        options.mutateSeed = cli.value("mutate").toULongLong();
    if (cli.isSet("mutate-kinds"))
        options.mutateKinds = cli.value("mutate-kinds").split(',', Qt::SkipEmptyParts);
    // The comparison of the two isEmpty() results works as an exclusive or: both files or neither
    // pass, one alone is refused. QHostAddress is null for text it cannot parse.
    if (options.address.isNull() || (options.certificateFile.isEmpty() != options.keyFile.isEmpty())) {
        std::fprintf(stderr, "devservice: give a valid --listen address, and --cert with --key\n");
        return 2;
    }

    quelbor::dev::DevService service(options);
    if (!service.start()) {
        std::fprintf(stderr, "devservice: cannot listen on %s:%u\n", qPrintable(cli.value("listen")),
                     options.port);
        return 1;
    }
    // Machine-readable first line: scripts and tests wait for it.
    std::printf("devservice: listening on %s\n", qPrintable(service.baseUrl()));
    std::printf("devservice: demo user %s, password %s\n", quelbor::dev::DevService::demoPhone,
                quelbor::dev::DevService::demoPassword);
    std::printf("devservice: one-time codes are printed here; %s is always accepted\n",
                qPrintable(options.devCode));
    // Output to a pipe is held back in a buffer, and exec() blocks, so without this flush a
    // waiting script might not see the lines.
    std::fflush(stdout);
    return app.exec();
}
