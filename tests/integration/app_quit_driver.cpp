// The application as main runs it, against the development service given on
// the command line: app_quit_driver BASE_URL CA_FILE [application arguments].
// The secure store is in memory; the preferences and the simulated Windows
// host live in the data folder ($XDG_DATA_HOME). Lines on standard input:
// "close" closes the window, "hide" hides it as the tray does, "show" shows it
// again as the tray's icon does, "quit" quits the application, "where NAME" prints
// "where NAME X Y": the centre of the shown item named NAME in window
// coordinates (or "where NAME none"), "timers" starts counting the timer
// events of the UI thread and "timers end" prints them, a line "timer COUNT
// CLASS NAME INTERVAL PARENT" each, most first, then "timers done" (what wakes
// the window while it rests). What a start that does not run would tell the
// user in a message box is printed as "told TEXT".
#include "app/net/secure_store.h"
#include "app/startup.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace quelbor;

namespace {

QQuickItem* shownItem(QQuickItem* item, const QString& name) {
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (auto* child : item->childItems())
        if (auto* found = shownItem(child, name))
            return found;
    return nullptr;
}

void printWhere(QQuickWindow* window, const QString& name) {
    auto* item = window ? shownItem(window->contentItem(), name) : nullptr;
    if (!item) {
        std::printf("where %s none\n", qPrintable(name));
    } else {
        const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        std::printf("where %s %d %d\n", qPrintable(name), qRound(c.x()), qRound(c.y()));
    }
    std::fflush(stdout);
}

// Counts the timer events the UI thread delivers, by receiver and interval.
class TimerTally : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Timer && receiver->thread() == thread()) {
            const int id = static_cast<QTimerEvent*>(event)->timerId();
            int interval = -1;
            if (auto* dispatcher = QAbstractEventDispatcher::instance())
                for (const auto& info : dispatcher->registeredTimers(receiver))
                    if (info.timerId == id)
                        interval = info.interval;
            const QObject* parent = receiver->parent();
            const QString key =
                QStringLiteral("%1 %2 %3 %4")
                    .arg(QString::fromLatin1(receiver->metaObject()->className()),
                         receiver->objectName().isEmpty() ? QStringLiteral("-") : receiver->objectName())
                    .arg(interval)
                    .arg(parent ? QString::fromLatin1(parent->metaObject()->className())
                                : QStringLiteral("-"));
            ++_counts[key];
        }
        return false;
    }
    void print() const {
        QList<QPair<int, QString>> rows;
        for (auto it = _counts.begin(); it != _counts.end(); ++it)
            rows.append({it.value(), it.key()});
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [count, key] : rows)
            std::printf("timer %d %s\n", count, qPrintable(key));
        std::printf("timers done\n");
        std::fflush(stdout);
    }

private:
    QHash<QString, int> _counts;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const QString base = QString::fromLocal8Bit(argv[1]);
    const QString ca = QString::fromLocal8Bit(argv[2]);
    std::unique_ptr<QSocketNotifier> input;
    std::unique_ptr<TimerTally> tally;
    return runApplication(argc, argv, [&](Startup& startup) {
        startup.clientSettings.baseUrl = base;
        startup.clientSettings.extraTrust = QSslCertificate::fromPath(ca, QSsl::Pem);
        startup.secureStore = std::make_shared<InMemorySecureStore>();
        startup.devAutoconnectAllowed = true;
        // No message box offscreen: the text goes to the output.
        startup.tellUser = [](const QString& text) {
            std::printf("told %s\n", text.toUtf8().constData());
            std::fflush(stdout);
        };
        input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        // The input stays: a quit whose restore was declined keeps the application
        // running in the quit's own event loop, where it still takes lines.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&tally] { tally.reset(); });
        QObject::connect(input.get(), &QSocketNotifier::activated, [&startup, &input, &tally] {
            char buffer[64] = {};
            const auto n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
            if (n <= 0) {
                input->setEnabled(false);
                return;
            }
            const QByteArray line = QByteArray(buffer, int(n)).trimmed();
            if (line == "close" && startup.root() && startup.root()->window())
                startup.root()->window()->close();
            else if (line == "hide" && startup.root() && startup.root()->window())
                startup.root()->window()->hide();
            else if (line == "show" && startup.root() && startup.root()->window()) {
                QQuickWindow* window = startup.root()->window();
                window->show();
                window->raise();
                window->requestActivate();
            } else if (line == "quit")
                QCoreApplication::quit();
            else if (line == "timers") {
                tally = std::make_unique<TimerTally>();
                qApp->installEventFilter(tally.get());
            } else if (line == "timers end" && tally) {
                qApp->removeEventFilter(tally.get());
                tally->print();
                tally.reset();
            } else if (line.startsWith("where ") && startup.root())
                printWhere(startup.root()->window(), QString::fromUtf8(line.mid(6)));
        });
    });
}
