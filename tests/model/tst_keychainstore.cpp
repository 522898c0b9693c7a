// KeychainStore against a real Secret Service: a private D-Bus session bus and
// an unlocked gnome-keyring-daemon in a throw-away home, both started and
// stopped here, so nothing touches the user's own keyring.

#include "model/keychainstore.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QtTest>

#include <csignal>

#include <sys/prctl.h>

using namespace talvora;

namespace {

const QString secretsName = QStringLiteral("org.freedesktop.secrets");
const QByteArray keyringPassword = QByteArrayLiteral("talvora-test-password");
// Follows every failure that leaves nothing storable, on a desktop.
const QString advice = QStringLiteral(
        "Abre una sesión de escritorio con el llavero desbloqueado, o inicia Talvora con scripts/run, que usa un "
        "llavero temporal.");

QStringList filesUnder(const QString &path)
{
    QStringList files;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// A Secret Service secret: session, parameters, value, content type.
struct Secret
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &argument, const Secret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Secret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

// The daemons end with this process even when it crashes.
void endWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// The stored bytes, or a marker no test stores, so QCOMPARE can show both.
QByteArray storedValue(const QString &account)
{
    return KeychainStore::read(account).value_or(QByteArrayLiteral("<absent>"));
}

} // namespace

class TestKeychainStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    // Runs first: the bus is up but no Secret Service owns its name yet.
    void noSecretServiceFailsClearly();

    void readOfMissingItemIsAbsent();
    void roundTrip_data();
    void roundTrip();
    void saveReplacesTheOneItem();
    void removeThenReadIsAbsent();
    void itemsNeverOverwriteEachOther();
    void callRunsNoEventsOfTheCallingThread();
    void lockedItemIsAFailureNotAbsent();
    void errorDescription_data();
    void errorDescription();

    // Runs last: the Secret Service goes away while the bus stays.
    void vanishedSecretServiceFailsClearly();
    // A machine without any session bus, in a child process of its own.
    void noSessionBusFailsClearly();

private:
    void startKeyring();
    [[nodiscard]] int itemCount(const QString &account);

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
};

void TestKeychainStore::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qDBusRegisterMetaType<QMap<QString, QString>>();
    qDBusRegisterMetaType<Secret>();
    const QString home = m_dir.filePath(QStringLiteral("home"));
    const QString runtime = m_dir.filePath(QStringLiteral("run"));
    for (const QString &dir :
         {home + QStringLiteral("/data"), home + QStringLiteral("/config"), home + QStringLiteral("/cache"), runtime})
        QVERIFY(QDir().mkpath(dir));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    // No display and no desktop: QtKeychain must pick the Secret Service on its own.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_KEYRING_CONTROL"})
        qunsetenv(name);

    // A session bus without service directories: nothing is started on demand,
    // so the only Secret Service is the one started below.
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig>\n"
                              "  <type>session</type>\n"
                              "  <listen>unix:path=%1</listen>\n"
                              "  <auth>EXTERNAL</auth>\n"
                              "  <policy context=\"default\">\n"
                              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                              "    <allow eavesdrop=\"true\"/>\n"
                              "    <allow own=\"*\"/>\n"
                              "  </policy>\n"
                              "</busconfig>\n")
                       .arg(m_dir.filePath(QStringLiteral("bus")))
                       .toUtf8());
    file.close();

    m_bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithParent(m_bus);
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                 QStringLiteral("--print-address=1")});
    QVERIFY2(m_bus.waitForStarted(10000), "dbus-daemon did not start (package dbus-daemon)");
    QByteArray address;
    while (!address.contains('\n') && m_bus.waitForReadyRead(10000))
        address += m_bus.readAllStandardOutput();
    address = address.trimmed();
    QVERIFY2(address.startsWith("unix:"), address.constData());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestKeychainStore::startKeyring()
{
    if (m_keyring.state() == QProcess::Running)
        return;
    // --unlock creates the "login" collection with this password when there is
    // none and makes it the default one; no prompt is needed.
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithParent(m_keyring);
    m_keyring.start(
            QStringLiteral("gnome-keyring-daemon"),
            {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    QVERIFY2(m_keyring.waitForStarted(10000), "gnome-keyring-daemon did not start (package gnome-keyring)");
    m_keyring.write(keyringPassword);
    m_keyring.closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(secretsName).value(),
                             15000);
}

void TestKeychainStore::cleanupTestCase()
{
    if (m_keyring.state() == QProcess::Running) {
        m_keyring.terminate();
        m_keyring.waitForFinished(10000);
    }
    // GLib ends a process whose session bus disappears with SIGTERM; this
    // process outlives its own private bus on purpose.
    std::signal(SIGTERM, SIG_IGN);
    if (m_bus.state() == QProcess::Running) {
        m_bus.terminate();
        m_bus.waitForFinished(10000);
    }
}

int TestKeychainStore::itemCount(const QString &account)
{
    QDBusInterface service(secretsName, QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"));
    QMap<QString, QString> attributes;
    attributes.insert(QStringLiteral("server"), KeychainStore::service());
    attributes.insert(QStringLiteral("user"), account);
    const QDBusMessage reply = service.call(QStringLiteral("SearchItems"), QVariant::fromValue(attributes));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return -1;
    int count = 0;
    for (const QVariant &paths : reply.arguments())
        count += qdbus_cast<QList<QDBusObjectPath>>(paths).size();
    return count;
}

void TestKeychainStore::noSecretServiceFailsClearly()
{
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(secretsName).value());
    const QStringList filesBefore = filesUnder(m_dir.filePath(QStringLiteral("home")));

    auto checkFailure = [](const std::function<void()> &call) {
        try {
            call();
            QFAIL("no KeychainError");
        } catch (const KeychainError &error) {
            QCOMPARE_NE(error.status(), KeychainStatus::success);
            QVERIFY2(error.errorDescription().startsWith(QStringLiteral("Error del Llavero: ")),
                     qPrintable(error.errorDescription()));
            // The cause is named, not only a code, and what to do follows it.
            QVERIFY2(error.errorDescription().contains(secretsName), qPrintable(error.errorDescription()));
            QVERIFY2(error.errorDescription().endsWith(QStringLiteral(". ") + advice),
                     qPrintable(error.errorDescription()));
        }
    };
    checkFailure([] { (void)KeychainStore::read(TokenAccount); });
    checkFailure([] { KeychainStore::save("ghp_secret", TokenAccount); });
    checkFailure([] { KeychainStore::save("[]", SecretSetsAccount); });
    KeychainStore::remove(TokenAccount); // never raises

    // No plain-text fallback anywhere in the home directory.
    QCOMPARE(filesUnder(m_dir.filePath(QStringLiteral("home"))), filesBefore);

    // And nothing reached the store once it is there.
    startKeyring();
    QVERIFY(!KeychainStore::read(TokenAccount));
    QVERIFY(!KeychainStore::read(SecretSetsAccount));
}

void TestKeychainStore::readOfMissingItemIsAbsent()
{
    startKeyring();
    const QString account = QStringLiteral("never-saved");
    QVERIFY(!KeychainStore::read(account));
    KeychainStore::remove(account); // a missing item is fine
    QVERIFY(!KeychainStore::read(account));
    QCOMPARE(itemCount(account), 0);
}

void TestKeychainStore::roundTrip_data()
{
    QTest::addColumn<QByteArray>("data");

    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("token") << QByteArray("github_pat_11AAAAAAA0aBcDeFgHiJkL_mNoPqRsTuVwXyZ");
    QTest::newRow("utf-8 json") << QStringLiteral(R"([{"name":"«Producción» · año","v":"ñé\n…"}])").toUtf8();
    QTest::newRow("every byte value") << allBytes;
    QTest::newRow("large preset list") << QByteArray(512 * 1024, 'x');
}

void TestKeychainStore::roundTrip()
{
    QFETCH(QByteArray, data);
    startKeyring();
    const QString account = QStringLiteral("round-trip");
    KeychainStore::save(data, account);
    const std::optional<QByteArray> stored = KeychainStore::read(account);
    // An empty item is present and empty, not absent.
    QVERIFY(stored.has_value());
    QCOMPARE(*stored, data);
    QCOMPARE(itemCount(account), 1);
    KeychainStore::remove(account);
}

void TestKeychainStore::saveReplacesTheOneItem()
{
    startKeyring();
    const QString account = QStringLiteral("replaced");
    KeychainStore::save("first value", account);
    QCOMPARE(itemCount(account), 1);
    KeychainStore::save("second", account);
    QCOMPARE(storedValue(account), QByteArray("second"));
    QCOMPARE(itemCount(account), 1);
    KeychainStore::save(QByteArray(), account);
    QCOMPARE(storedValue(account), QByteArray());
    QCOMPARE(itemCount(account), 1);
    KeychainStore::remove(account);
}

void TestKeychainStore::removeThenReadIsAbsent()
{
    startKeyring();
    const QString account = QStringLiteral("removed");
    KeychainStore::save("value", account);
    KeychainStore::remove(account);
    QVERIFY(!KeychainStore::read(account));
    QCOMPARE(itemCount(account), 0);
    KeychainStore::remove(account);
    QVERIFY(!KeychainStore::read(account));
}

void TestKeychainStore::itemsNeverOverwriteEachOther()
{
    startKeyring();
    KeychainStore::save("ghp_token", TokenAccount);
    KeychainStore::save("[]", SecretSetsAccount);
    QCOMPARE(storedValue(TokenAccount), QByteArray("ghp_token"));
    QCOMPARE(storedValue(SecretSetsAccount), QByteArray("[]"));

    KeychainStore::save(R"([{"name":"a"}])", SecretSetsAccount);
    QCOMPARE(storedValue(TokenAccount), QByteArray("ghp_token"));

    KeychainStore::remove(TokenAccount);
    QVERIFY(!KeychainStore::read(TokenAccount));
    QCOMPARE(storedValue(SecretSetsAccount), QByteArray(R"([{"name":"a"}])"));
    QCOMPARE(itemCount(SecretSetsAccount), 1);
    KeychainStore::remove(SecretSetsAccount);
}

void TestKeychainStore::callRunsNoEventsOfTheCallingThread()
{
    startKeyring();
    bool timerRan = false;
    bool queuedCallRan = false;
    QTimer::singleShot(0, this, [&] { timerRan = true; });
    QMetaObject::invokeMethod(
            this, [&] { queuedCallRan = true; }, Qt::QueuedConnection);

    // A nested event loop inside any of these would run both right away.
    KeychainStore::save("value", QStringLiteral("reentrancy"));
    QCOMPARE(storedValue(QStringLiteral("reentrancy")), QByteArray("value"));
    KeychainStore::remove(QStringLiteral("reentrancy"));
    QVERIFY(!timerRan);
    QVERIFY(!queuedCallRan);

    QTRY_VERIFY(timerRan && queuedCallRan);
}

void TestKeychainStore::lockedItemIsAFailureNotAbsent()
{
    startKeyring();
    KeychainStore::save("ghp_token", TokenAccount);

    QDBusInterface service(secretsName, QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"));
    const QList<QDBusObjectPath> login{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))};
    const QDBusMessage locked = service.call(QStringLiteral("Lock"), QVariant::fromValue(login));
    QCOMPARE(locked.type(), QDBusMessage::ReplyMessage);

    // The Secret Service hides a locked item from lookups (no prompter can
    // unlock it here); the store must not take that for "no item".
    try {
        (void)KeychainStore::read(TokenAccount);
        QFAIL("a locked item read as absent");
    } catch (const KeychainError &error) {
        QCOMPARE(error.status(), KeychainStatus::interactionNotAllowed);
        QCOMPARE(error.errorDescription(),
                 QStringLiteral("Error del Llavero: el llavero de la sesión está bloqueado. ") + advice);
    }
    // A missing item stays absent while locked.
    QVERIFY(!KeychainStore::read(QStringLiteral("never-saved")));
    // Storing needs the unlock prompt, which cannot be shown here: the store's
    // own text, then what to do.
    try {
        KeychainStore::save("other", TokenAccount);
        QFAIL("a save into a locked collection succeeded");
    } catch (const KeychainError &error) {
        QVERIFY2(error.errorDescription().startsWith(QStringLiteral("Error del Llavero: ")),
                 qPrintable(error.errorDescription()));
        QVERIFY2(error.errorDescription().endsWith(QStringLiteral(". ") + advice),
                 qPrintable(error.errorDescription()));
        QVERIFY2(error.errorDescription().size() > 20 + advice.size(), qPrintable(error.errorDescription()));
    }

    // Unlocked again (gnome-keyring's own call, no prompt), the item is there
    // with its old data.
    const QDBusMessage session = service.call(QStringLiteral("OpenSession"), QStringLiteral("plain"),
                                              QVariant::fromValue(QDBusVariant(QString())));
    QCOMPARE(session.type(), QDBusMessage::ReplyMessage);
    const Secret password{
            session.arguments().at(1).value<QDBusObjectPath>(), {}, keyringPassword, QStringLiteral("text/plain")};
    QDBusInterface internal(secretsName, QStringLiteral("/org/freedesktop/secrets"),
                            QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"));
    const QDBusMessage unlocked = internal.call(QStringLiteral("UnlockWithMasterPassword"),
                                                QVariant::fromValue(login.first()), QVariant::fromValue(password));
    QVERIFY2(unlocked.type() == QDBusMessage::ReplyMessage, qPrintable(unlocked.errorMessage()));
    QCOMPARE(storedValue(TokenAccount), QByteArray("ghp_token"));
    KeychainStore::remove(TokenAccount);
}

void TestKeychainStore::errorDescription_data()
{
    QTest::addColumn<qint32>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("advice");
    QTest::addColumn<QString>("description");

    QTest::newRow("negative, no message")
            << qint32(-25300) << QString() << QString() << QStringLiteral("Error del Llavero: código -25300");
    QTest::newRow("positive, no message")
            << qint32(7) << QString() << QString() << QStringLiteral("Error del Llavero: código 7");
    QTest::newRow("message") << qint32(-25293) << QStringLiteral("La colección está bloqueada") << QString()
                             << QStringLiteral("Error del Llavero: La colección está bloqueada");
    // Advice is one more sentence; the store's text is kept as it is.
    QTest::newRow("advice after a message")
            << qint32(-25293) << QStringLiteral("Cannot create an item in a locked collection")
            << QStringLiteral("Ábrelo.")
            << QStringLiteral("Error del Llavero: Cannot create an item in a locked collection. Ábrelo.");
    QTest::newRow("advice after a sentence")
            << qint32(-128) << QStringLiteral("Cancelado.") << QStringLiteral("Ábrelo.")
            << QStringLiteral("Error del Llavero: Cancelado. Ábrelo.");
    QTest::newRow("advice after a code") << qint32(-2070) << QString() << QStringLiteral("Ábrelo.")
                                         << QStringLiteral("Error del Llavero: código -2070. Ábrelo.");
}

void TestKeychainStore::errorDescription()
{
    QFETCH(qint32, status);
    QFETCH(QString, message);
    QFETCH(QString, advice);
    QFETCH(QString, description);
    const KeychainError error(status, message, advice);
    QCOMPARE(error.status(), status);
    QCOMPARE(error.errorDescription(), description);
    QCOMPARE(describeError(error), description);
}

void TestKeychainStore::vanishedSecretServiceFailsClearly()
{
    startKeyring();
    m_keyring.terminate();
    QVERIFY(m_keyring.waitForFinished(10000));
    QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(secretsName).value());

    try {
        (void)KeychainStore::read(TokenAccount);
        QFAIL("no KeychainError");
    } catch (const KeychainError &error) {
        QVERIFY2(error.errorDescription().startsWith(QStringLiteral("Error del Llavero: ")),
                 qPrintable(error.errorDescription()));
    }
    QVERIFY_THROWS_EXCEPTION(KeychainError, KeychainStore::save("x", TokenAccount));
}

void TestKeychainStore::noSessionBusFailsClearly()
{
    const QString home = m_dir.filePath(QStringLiteral("no-bus-home"));
    QVERIFY(QDir().mkpath(home));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-bus")));
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--no-bus-probe")});
    QVERIFY(probe.waitForFinished(30000));
    const QList<QByteArray> lines = probe.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(lines.size(), 2);
    for (const QByteArray &line : lines)
        QVERIFY2(line.startsWith("Error del Llavero: ") && line.size() > 20, line.constData());
    QCOMPARE(filesUnder(home), QStringList());
}

// Child of noSessionBusFailsClearly: one read and one save must each fail
// with a KeychainError (one description per line), and delete must not raise.
static int noBusProbe(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    int failures = 0;
    try {
        (void)KeychainStore::read(TokenAccount);
    } catch (const KeychainError &error) {
        out << error.errorDescription() << '\n';
        ++failures;
    }
    try {
        KeychainStore::save("ghp_secret", TokenAccount);
    } catch (const KeychainError &error) {
        out << error.errorDescription() << '\n';
        ++failures;
    }
    KeychainStore::remove(TokenAccount);
    return failures == 2 ? 0 : 1;
}

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--no-bus-probe") == 0)
        return noBusProbe(argc, argv);
    QCoreApplication app(argc, argv);
    TestKeychainStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_keychainstore.moc"
