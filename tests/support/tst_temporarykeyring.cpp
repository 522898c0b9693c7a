// scripts/with-temporary-keyring: on a machine without a session bus, or with one
// whose keyring cannot store, the command it wraps reaches a working credential
// store, and when it ends nothing of that keyring is left, neither on disk nor as a
// running process; a session keyring that stores is used as it is, and its own items
// are left alone. Where there is a session bus the application keeps it, and with it
// the accessibility bus.

#include "democatalogue.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString wrapper = QStringLiteral(TALVORA_KEYRING_WRAPPER);
const QString demoProfile = QStringLiteral(TALVORA_DEMO_PROFILE);
const QString application = QStringLiteral(TALVORA_APPLICATION);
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
    void bareSessionBusFallsBackToTheTemporaryKeyring();
    void applicationStaysOnTheAccessibilityBus();
    void sessionKeyringIsUsedOnlyWhenItStores_data();
    void sessionKeyringIsUsedOnlyWhenItStores();

private:
    struct Run
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    Run run(const QStringList &command) { return run(wrapper, command); }
    Run run(const QString &program, const QStringList &arguments);
    void checkNothingOfTheKeyringRemains(const QStringList &dirs = {QStringLiteral("tmp"), QStringLiteral("home"),
                                                                    QStringLiteral("data"), QStringLiteral("cache"),
                                                                    QStringLiteral("run")});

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

TestTemporaryKeyring::Run TestTemporaryKeyring::run(const QString &program, const QStringList &arguments)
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
    process.start(program, arguments);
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

void TestTemporaryKeyring::checkNothingOfTheKeyringRemains(const QStringList &dirs)
{
    for (const QString &name : dirs)
        QVERIFY2(filesUnder(m_root->filePath(name)).isEmpty(),
                 qPrintable(QStringLiteral("left in %1: ").arg(name)
                            + filesUnder(m_root->filePath(name)).join(QStringLiteral(", "))));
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

void TestTemporaryKeyring::bareSessionBusFallsBackToTheTemporaryKeyring()
{
    // A session bus as dbus-run-session, containers and remote sessions give: the
    // keyring daemon is only activatable, has no collection and cannot prompt. The
    // store there fails; the wrapper must notice and use its own keyring.
    const Run bare = run(QStringLiteral("dbus-run-session"),
                         {QStringLiteral("--"), demoProfile, QStringLiteral("http://127.0.0.1:9")});
    QCOMPARE(bare.exitCode, 1);
    // The store's own text, then what to do.
    QVERIFY2(bare.err.contains("Error del Llavero: "), bare.err.constData());
    QVERIFY2(bare.err.contains(". Abre una sesión de escritorio con el llavero desbloqueado, o inicia Talvora con "
                               "scripts/run, que usa un llavero temporal.\n"),
             bare.err.constData());
    QTRY_VERIFY_WITH_TIMEOUT(processesNaming(m_root->path()).isEmpty(), 5000);

    const Run result = run(QStringLiteral("dbus-run-session"),
                           {QStringLiteral("--"), wrapper, demoProfile, QStringLiteral("http://127.0.0.1:9")});
    // The demo profile stored the token through the credential store and read it back.
    QVERIFY2(result.exitCode == 0, result.err.constData());
    // The bus and the daemon it started write to the same stream; one line is the wrapper's.
    QByteArrayList own;
    for (const QByteArray &line : result.err.split('\n'))
        if (line.startsWith("with-temporary-keyring:"))
            own << line;
    QCOMPARE(own.size(), 1);
    QVERIFY2(own.first().contains("temporary"), result.err.constData());

    // The session's daemon made its own (empty) keyring folders; only the wrapper's
    // must be gone, and its daemons with the command. The session's daemon ends
    // with its bus, which dbus-run-session stops as it returns.
    QTRY_VERIFY_WITH_TIMEOUT(processesNaming(m_root->path()).isEmpty(), 5000);
    checkNothingOfTheKeyringRemains({QStringLiteral("tmp")});
}

// A screen reader finds applications through the accessibility bus, whose
// address the session bus gives. The wrapped application keeps the session bus,
// stores its token in the temporary keyring, and is listed there by name.
void TestTemporaryKeyring::applicationStaysOnTheAccessibilityBus()
{
    if (application.isEmpty())
        QSKIP("built without the application");
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || !QFile::exists(QStringLiteral("/usr/share/dbus-1/services/org.a11y.Bus.service")))
        QSKIP("needs Xvfb and at-spi2-core (scripts/setup installs both)");
    // $1 wrapper, $2 demo profile, $3 application. Inside the wrapper: the same
    // session bus, no bus of the keyring's own, a token stored, then the
    // application on a virtual display until the registry lists it.
    const QString inner = QStringLiteral(R"sh(
set -e
[ "$DBUS_SESSION_BUS_ADDRESS" = "$1" ] || { echo "the session bus was replaced" >&2; exit 3; }
[ -z "${TALVORA_KEYRING_BUS:-}" ] || { echo "the keyring is on a bus of its own" >&2; exit 3; }
"$2" http://127.0.0.1:9
Xvfb -displayfd 4 -nolisten tcp -screen 0 640x480x24 4>"$TMPDIR/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [ -s "$TMPDIR/display" ] && break; sleep 0.1; done
DISPLAY=":$(cat "$TMPDIR/display")" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$3" 2>/dev/null &
app=$!
status=0
/usr/bin/python3 -c "$4" Talvora || status=$?
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
kill "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true
rm -f "$TMPDIR/display"
exit "$status"
)sh");
    // The accessibility registry's children, by name, until $1 is one of them.
    const QString listed = QStringLiteral(R"py(
import sys, time, dbus
session = dbus.SessionBus()
address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
a11y = dbus.bus.BusConnection(address)
names = []
deadline = time.monotonic() + 30
while time.monotonic() < deadline:
    try:
        root = a11y.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
        names = []
        for bus_name, path in root.GetChildren(dbus_interface="org.a11y.atspi.Accessible"):
            child = a11y.get_object(bus_name, path)
            names.append(str(child.Get("org.a11y.atspi.Accessible", "Name",
                                       dbus_interface="org.freedesktop.DBus.Properties")))
        if sys.argv[1] in names:
            print("listed")
            sys.exit(0)
    except dbus.exceptions.DBusException:
        pass
    time.sleep(0.2)
print("not listed; the registry has: %s" % names, file=sys.stderr)
sys.exit(1)
)py");
    const QString outer = QStringLiteral(R"("$1" sh -c "$2" sh "$DBUS_SESSION_BUS_ADDRESS" "$3" "$4" "$5")");
    const Run result = run(QStringLiteral("dbus-run-session"),
                           {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), outer,
                            QStringLiteral("sh"), wrapper, inner, demoProfile, application, listed});
    QVERIFY2(result.exitCode == 0, result.err.constData());
    // The registry, started on demand, may say a word of its own first.
    QVERIFY2(result.out.trimmed().endsWith("\nlisted") || result.out.trimmed() == "listed", result.out.constData());
    QVERIFY2(result.err.contains("with-temporary-keyring: no keyring runs on the session bus"), result.err.constData());

    QTRY_VERIFY_WITH_TIMEOUT(processesNaming(m_root->path()).isEmpty(), 5000);
    checkNothingOfTheKeyringRemains({QStringLiteral("tmp")});
}

void TestTemporaryKeyring::sessionKeyringIsUsedOnlyWhenItStores_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("direct");
    QTest::newRow("unlocked: used as it is") << false << true;
    // Storing would need the unlock prompt: never raised, the temporary keyring is used.
    QTest::newRow("locked: temporary keyring") << true << false;
}

void TestTemporaryKeyring::sessionKeyringIsUsedOnlyWhenItStores()
{
    QFETCH(bool, locked);
    QFETCH(bool, direct);
    // The outer wrapper plays the desktop session: an unlocked keyring with a
    // default collection, holding the user's token. The inner one is the run under
    // test; where it starts a keyring, the demo profile stores through it.
    const QString items = QStringLiteral("dbus-send --session --print-reply --dest=org.freedesktop.secrets "
                                         "/org/freedesktop/secrets/aliases/default org.freedesktop.DBus.Properties.Get "
                                         "string:org.freedesktop.Secret.Collection string:Items | grep 'object path'");
    const QString lock = QStringLiteral(
            "dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "
            "org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/aliases/default >/dev/null");
    const QString innerStores = locked ? QStringLiteral("\"$0\" http://127.0.0.1:9") : QStringLiteral(":");
    const QString script =
            QStringLiteral(
                    "set -e; \"$1\" http://127.0.0.1:9; %1 >\"$3/before\"; %2\n"
                    "echo \"$DBUS_SESSION_BUS_ADDRESS\"\n"
                    "\"$2\" sh -c 'echo \"$DBUS_SESSION_BUS_ADDRESS\"; echo \"${TALVORA_KEYRING_BUS:-none}\"; %3' "
                    "\"$1\"\n"
                    "%1 >\"$3/after\"; cmp \"$3/before\" \"$3/after\" >&2; cat \"$3/after\" >&2")
                    .arg(items, locked ? lock : QStringLiteral(":"), innerStores);
    const Run result = run({QStringLiteral("--always"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                            QStringLiteral("sh"), demoProfile, wrapper, m_root->filePath(QStringLiteral("home"))});
    QVERIFY2(result.exitCode == 0, result.err.constData());

    const QByteArrayList lines = result.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    // The session bus stays in every case; a keyring that cannot store is
    // replaced by one on a bus of its own, for the credential store alone.
    QCOMPARE(lines.at(1), lines.at(0));
    QCOMPARE(lines.at(2) == "none", direct);
    if (!direct)
        QVERIFY2(lines.at(2).startsWith("unix:path=" + m_root->filePath(QStringLiteral("tmp")).toLocal8Bit() + '/'),
                 lines.at(2).constData());
    // Each wrapper that starts a keyring says so in one line; the check says nothing.
    QCOMPARE(result.err.count("with-temporary-keyring:"), direct ? 1 : 2);
    // The check's throw-away item is gone and the user's token and presets are
    // still there, untouched.
    QCOMPARE(result.err.count("object path"), 2);

    QFile::remove(m_root->filePath(QStringLiteral("home/before")));
    QFile::remove(m_root->filePath(QStringLiteral("home/after")));
    checkNothingOfTheKeyringRemains();
}

QTEST_GUILESS_MAIN(TestTemporaryKeyring)
#include "tst_temporarykeyring.moc"
