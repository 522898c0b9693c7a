// scripts/with-temporary-keyring on a machine without a session bus: the command it
// wraps reaches a working credential store, and when it ends nothing of that keyring
// is left, neither on disk nor as a running process.

#include "democatalogue.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString wrapper = QStringLiteral(TALVORA_KEYRING_WRAPPER);
const QString demoProfile = QStringLiteral(TALVORA_DEMO_PROFILE);
const QByteArray demoToken(talvora::test::demo::kToken);

QStringList filesUnder(const QString &path)
{
    QStringList files;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(path).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Processes of this user whose command line or environment names `path`.
QStringList processesNaming(const QString &path)
{
    QStringList found;
    const QByteArray needle = path.toLocal8Bit();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : pids) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        for (const char *part : {"cmdline", "environ"}) {
            QFile file(QStringLiteral("/proc/%1/%2").arg(pid, QLatin1String(part)));
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) {
                QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
                (void)cmdline.open(QIODevice::ReadOnly);
                found << pid + QLatin1Char(' ') + QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' '));
                break;
            }
        }
    }
    return found;
}

} // namespace

class TestTemporaryKeyring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void storesAndReadsBackThenLeavesNothing();
    void commandSeesThePrivateBusAndItsStatusIsKept();

private:
    struct Run
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    Run run(const QStringList &command);
    void checkNothingOfTheKeyringRemains();

    std::unique_ptr<QTemporaryDir> m_root;
};

void TestTemporaryKeyring::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    for (const char *name : {"home", "config", "data", "cache", "run", "tmp"})
        QVERIFY(QDir().mkpath(m_root->filePath(QLatin1String(name))));
    QVERIFY(QFile::setPermissions(m_root->filePath(QStringLiteral("run")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

TestTemporaryKeyring::Run TestTemporaryKeyring::run(const QStringList &command)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A machine with no desktop session: no bus address, no display, no keyring.
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL",
                             "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("HOME"), m_root->filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_root->filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_root->filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root->filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("TMPDIR"), m_root->filePath(QStringLiteral("tmp")));

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(wrapper, command);
    Run result;
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

void TestTemporaryKeyring::checkNothingOfTheKeyringRemains()
{
    for (const char *name : {"tmp", "home", "data", "cache", "run"})
        QVERIFY2(filesUnder(m_root->filePath(QLatin1String(name))).isEmpty(),
                 qPrintable(QStringLiteral("left in %1: ").arg(QLatin1String(name))
                            + filesUnder(m_root->filePath(QLatin1String(name))).join(QStringLiteral(", "))));
    // The daemons end with the command; the wrapper does not return before.
    const QStringList left = processesNaming(m_root->path());
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral("; "))));
}

void TestTemporaryKeyring::storesAndReadsBackThenLeavesNothing()
{
    // The demo profile stores the token through the credential store and reads it back.
    const Run result = run({demoProfile, QStringLiteral("http://127.0.0.1:9")});
    QVERIFY2(result.exitCode == 0, result.err.constData());
    // One line tells the user the keyring is temporary.
    QCOMPARE(result.err.count('\n'), 1);
    QVERIFY2(result.err.contains("temporary"), result.err.constData());

    checkNothingOfTheKeyringRemains();
    // Only the preferences stay (they are not the keyring's), and no copy of the
    // token went to a plain file anywhere.
    QCOMPARE(filesUnder(m_root->filePath(QStringLiteral("config"))),
             QStringList({QStringLiteral("Talvora"), QStringLiteral("Talvora/Talvora.conf")}));
    QDirIterator it(m_root->path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(demoToken), qPrintable(file.fileName()));
    }
}

void TestTemporaryKeyring::commandSeesThePrivateBusAndItsStatusIsKept()
{
    const Run result = run(
            {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo \"$DBUS_SESSION_BUS_ADDRESS\"; exit 7")});
    QCOMPARE(result.exitCode, 7);
    const QByteArray address = result.out.trimmed();
    QVERIFY2(address.startsWith("unix:path=" + m_root->filePath(QStringLiteral("tmp")).toLocal8Bit() + '/'),
             address.constData());
    checkNothingOfTheKeyringRemains();
}

QTEST_GUILESS_MAIN(TestTemporaryKeyring)
#include "tst_temporarykeyring.moc"
