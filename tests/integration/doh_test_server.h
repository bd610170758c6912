/*
 * Sets up the two things a DoH test needs: a folder of keys and certificates made by the openssl
 * tool, and a running dnsdist that serves them. ThrowawayCa must be built first, since
 * DohTestServer takes its certificate and key from that folder and writes its configuration there.
 * Constructing the server blocks until it accepts connections, so a test can query it at once.
 * Clients have to trust caFile() to accept it.
 */
#pragma once
// A real DNS-over-HTTPS server for integration tests: dnsdist with a
// certificate for "doh.test" from a throwaway CA made here, answering from
// rules. Meant to run inside a network namespace the test made, so it may
// bind any loopback address at ports 53 and 443.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <stdexcept>

namespace quelbor::test {

// The CA and the server certificate, made once per test run.
class ThrowawayCa {
public:
    ThrowawayCa() {
        if (!_dir.isValid())
            throw std::runtime_error("no temporary folder");
        // -nodes leaves the key without a passphrase, so no later step stops at a prompt.
        run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("ca.key"), "-out",
             path("ca.pem"), "-days", "2", "-subj", "/CN=Throwaway Test CA"});
        run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", path("doh.key"), "-out", path("doh.csr"),
             "-subj", "/CN=doh.test"});
        QFile ext(path("ext.cnf"));
        ext.open(QIODevice::WriteOnly);
        // Clients match the host name against subjectAltName, and signing takes the extensions
        // from this file.
        ext.write("subjectAltName=DNS:doh.test\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        ext.close();
        run({"x509", "-req", "-in", path("doh.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
             "-CAcreateserial", "-out", path("doh.pem"), "-days", "2", "-extfile", path("ext.cnf")});
    }
    QString path(const QString& name) const { return _dir.filePath(name); }
    QString caFile() const { return path("ca.pem"); }
    QString dir() const { return _dir.path(); }

private:
    // Blocks for up to 30 s. An openssl that cannot start, takes too long or exits non-zero
    // throws, so the constructor never leaves a partial set of certificates behind a live object.
    static void run(const QStringList& args) {
        QProcess p;
        p.start("openssl", args);
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            throw std::runtime_error("openssl failed: " + p.readAllStandardError().toStdString());
    }
    QTemporaryDir _dir;
};

class DohTestServer {
public:
    // Rules every instance answers by (Lua, dnsdist 1.7).
    static QString rules() {
        // The first matching rule answers, so the catch-all NXDOMAIN has to stay last. In Lua
        // "\200" is the byte 200, the length prefix of the 200 characters after it: four TXT
        // records of 201 bytes make 804 bytes of data, too much for a 512-byte UDP reply.
        return QStringLiteral(R"(
addAction(AndRule({HTTPPathRule("/short"), QNameRule("doh.test.")}), HTTPStatusAction(200, "abc", "application/dns-message"))
addAction(HTTPPathRule("/deny"), HTTPStatusAction(403, "forbidden", "text/plain"))
addAction(QNameRule("forbidden.test."), HTTPStatusAction(403, "forbidden", "text/plain"))
addAction(QNameRule("a.test."), SpoofAction("192.0.2.1"))
addAction(QNameRule("doh.test."), SpoofAction("127.0.0.10"))
addAction(AndRule({QNameRule("big.test."), QTypeRule(DNSQType.TXT)}), SpoofRawAction({
  "\200" .. string.rep("a", 200), "\200" .. string.rep("b", 200), "\200" .. string.rep("c", 200),
  "\200" .. string.rep("d", 200)}))
addAction(AllRule(), RCodeAction(DNSRCode.NXDOMAIN))
)");
    }

    DohTestServer(const ThrowawayCa& ca, QString address, QString extraConfig = {})
        : _address(std::move(address)) {
        const QString conf = ca.path("dnsdist-" + _address + ".conf");
        QFile f(conf);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral(
                    "setSecurityPollSuffix(\"\")\n"
                    "setLocal(\"%1:53\")\n"
                    "addDOHLocal(\"%1:443\", \"%2\", \"%3\", {\"/dns-query\", \"/short\", \"/deny\"}, {})\n")
                    .arg(_address, ca.path("doh.pem"), ca.path("doh.key"))
                    .toUtf8());
        // Goes before the shared rules, because anything after their catch-all would never be
        // reached.
        f.write(extraConfig.toUtf8());
        f.write(rules().toUtf8());
        f.close();
        _process = std::make_unique<QProcess>();
        _process->setProcessChannelMode(QProcess::MergedChannels);
        // --supervised keeps dnsdist in the foreground, so this QProcess controls the server
        // itself.
        _process->start("dnsdist", {"--supervised", "--disable-syslog", "-C", conf});
        if (!_process->waitForStarted(5000))
            throw std::runtime_error("dnsdist did not start");
        // Started does not yet mean listening, so port 443 is tried up to 100 times.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(_address, 443);
            if (probe.waitForConnected(100))
                return;
            if (_process->state() != QProcess::Running)
                break;
            QThread::msleep(50);
        }
        throw std::runtime_error("dnsdist did not come up: " + _process->readAll().toStdString());
    }
    ~DohTestServer() { stop(); }

    // Asks first, then kills after 3 s. A repeated call finds the process not running and does
    // nothing.
    void stop() {
        if (_process && _process->state() != QProcess::NotRunning) {
            _process->terminate();
            if (!_process->waitForFinished(3000)) {
                _process->kill();
                _process->waitForFinished(3000);
            }
        }
    }
    const QString& address() const { return _address; }

private:
    QString _address;
    std::unique_ptr<QProcess> _process;
};

} // namespace quelbor::test
