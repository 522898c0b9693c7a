#include "model/keychainstore.h"

#include "model/device.h"
#include "model/logging.h"

#include <QCoreApplication>
#include <QThread>
#include <QVariant>

#include <qt6keychain/keychain.h>

#if defined(TALVORA_SECRET_SERVICE)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMap>

#include <dlfcn.h>
#endif

#include <future>
#include <memory>

namespace talvora {

Q_LOGGING_CATEGORY(lcStore, "talvora.store", QtWarningMsg)

namespace {

const QString errorPrefix = QStringLiteral("Error del Llavero: ");

qint32 statusFor(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return KeychainStatus::success;
    case QKeychain::EntryNotFound: return KeychainStatus::itemNotFound;
    case QKeychain::CouldNotDeleteEntry: return KeychainStatus::writePermission;
    case QKeychain::AccessDeniedByUser: return KeychainStatus::userCanceled;
    case QKeychain::AccessDenied: return KeychainStatus::authFailed;
    case QKeychain::NoBackendAvailable: return KeychainStatus::notAvailable;
    case QKeychain::NotImplemented: return KeychainStatus::unimplemented;
    case QKeychain::OtherError: break;
    }
    return KeychainStatus::internalComponent;
}

struct JobOutcome
{
    qint32 status = KeychainStatus::internalComponent;
    QString message;
    QByteArray data;
};

#if defined(TALVORA_SECRET_SERVICE)
// Set by scripts/with-temporary-keyring when the keyring has a bus of its own
// and the session bus stays for everything else (accessibility, portals).
constexpr const char *keyringBusVariable = "TALVORA_KEYRING_BUS";

QString &keyringBusAddress()
{
    static QString address;
    return address;
}

// The bus the Secret Service is reached on.
QDBusConnection keyringBus()
{
    const QString &address = keyringBusAddress();
    if (address.isEmpty())
        return QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(address, QStringLiteral("talvora-keyring"));
}

// The Secret Service answers a lookup of an item in a locked collection (whose
// unlock prompt failed or was dismissed) exactly like a lookup of a missing
// item. Taken as absent, stored presets would then be overwritten by the empty
// list once the keyring is unlocked, so a "not found" is checked here: an item
// that exists but is locked is a failure. SearchItems never prompts. The
// attributes are the ones QtKeychain stores its items under.
bool isLockedItem(const QString &service, const QString &account)
{
    static const bool registered = [] {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        return true;
    }();
    Q_UNUSED(registered);
    QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    const QMap<QString, QString> attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), account}};
    call << QVariant::fromValue(attributes);
    const QDBusMessage reply = keyringBus().call(call, QDBus::Block);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return false;
    return !qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).isEmpty();
}
#endif

enum class JobKind { read, write, remove };

// QtKeychain jobs are asynchronous and finish through their thread's event
// loop (the Secret Service backend through GLib's main context, which Qt's
// GLib dispatcher runs). Running them here, on one long-lived thread, keeps the
// caller free of a nested event loop: it only blocks on a future. One thread
// for the whole process, because the backend's D-Bus proxies stay bound to the
// thread that first used them.
class KeychainThread
{
public:
    KeychainThread() : m_context(new QObject)
    {
        m_thread.setObjectName(QStringLiteral("KeychainStore"));
        m_context->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
        m_thread.start();
    }

    ~KeychainThread()
    {
        m_thread.quit();
        m_thread.wait();
    }

    KeychainThread(const KeychainThread &) = delete;
    KeychainThread &operator=(const KeychainThread &) = delete;

    JobOutcome run(JobKind kind, const QString &account, const QByteArray &data)
    {
        Q_ASSERT(QThread::currentThread() != &m_thread);
        auto promise = std::make_shared<std::promise<JobOutcome>>();
        std::future<JobOutcome> future = promise->get_future();
        const QString service = KeychainStore::service();
        // Only the posted call owns the promise: dropped unrun, it breaks the
        // promise and the caller gets an error instead of waiting forever.
        const bool posted = QMetaObject::invokeMethod(
                m_context,
                [kind, service, account, data, promise = std::move(promise)] {
                    start(kind, service, account, data, promise);
                },
                Qt::QueuedConnection);
        try {
            if (posted)
                return future.get();
        } catch (const std::future_error &) {
            // The call was dropped without running (the thread is gone).
        }
        return {KeychainStatus::internalComponent,
                QStringLiteral("el almacén seguro no está disponible en este momento"),
                {}};
    }

private:
    static void start(JobKind kind, const QString &service, const QString &account, const QByteArray &data,
                      const std::shared_ptr<std::promise<JobOutcome>> &promise)
    {
        QKeychain::Job *job = nullptr;
        switch (kind) {
        case JobKind::read: job = new QKeychain::ReadPasswordJob(service); break;
        case JobKind::write: {
            auto *writer = new QKeychain::WritePasswordJob(service);
            writer->setBinaryData(data);
            job = writer;
            break;
        }
        case JobKind::remove: job = new QKeychain::DeletePasswordJob(service); break;
        }
        job->setAutoDelete(true);
        // Never QtKeychain's plain-text settings file: no secure store, no storage.
        job->setInsecureFallback(false);
        job->setKey(account);
        QObject::connect(job, &QKeychain::Job::finished, job, [promise, kind](QKeychain::Job *done) {
            JobOutcome outcome{statusFor(done->error()), done->errorString(), {}};
            if (outcome.status == KeychainStatus::success) {
                if (const auto *reader = qobject_cast<const QKeychain::ReadPasswordJob *>(done))
                    outcome.data = reader->binaryData();
            }
#if defined(TALVORA_SECRET_SERVICE)
            if (kind == JobKind::read && outcome.status == KeychainStatus::itemNotFound
                && isLockedItem(done->service(), done->key()))
                outcome = {KeychainStatus::interactionNotAllowed,
                           QStringLiteral("el llavero de la sesión está bloqueado"),
                           {}};
#else
            Q_UNUSED(kind);
#endif
            try {
                promise->set_value(std::move(outcome));
            } catch (const std::future_error &) {
                // Finished twice; the caller already has its answer.
            }
        });
        job->start();
    }

    QThread m_thread;
    QObject *m_context;
};

KeychainThread &keychainThread()
{
    static KeychainThread thread;
    return thread;
}

QString describe(qint32 status, const QString &message, const QString &advice)
{
    QString text = errorPrefix + (message.isEmpty() ? QStringLiteral("código ") + QString::number(status) : message);
    if (advice.isEmpty())
        return text;
    static const QString sentenceEnds = QStringLiteral(".!?…");
    if (!sentenceEnds.contains(text.back()))
        text += QLatin1Char('.');
    return text + QLatin1Char(' ') + advice;
}

// A failure after which nothing can be stored until the keyring is usable: no
// backend, no default collection or another D-Bus failure, a locked
// collection, a refused prompt. These get the advice of how to get a keyring.
bool leavesNothingStorable(qint32 status)
{
    switch (status) {
    case KeychainStatus::notAvailable:
    case KeychainStatus::internalComponent:
    case KeychainStatus::authFailed:
    case KeychainStatus::interactionNotAllowed:
    case KeychainStatus::userCanceled: return true;
    default: return false;
    }
}

KeychainError failure(const JobOutcome &outcome)
{
    return KeychainError(outcome.status, outcome.message,
                         leavesNothingStorable(outcome.status) ? device::texts().unusableStoreAdvice : QString());
}

} // namespace

KeychainError::KeychainError(qint32 status, const QString &message, const QString &advice)
    : Error(describe(status, message, advice)),
      m_status(status)
{ }

void KeychainStore::useKeyringBus()
{
#if defined(TALVORA_SECRET_SERVICE)
    const QByteArray address = qgetenv(keyringBusVariable);
    if (address.isEmpty())
        return;
    keyringBusAddress() = QString::fromLocal8Bit(address);
    // QtKeychain reaches the Secret Service through libsecret, which takes no
    // address: it uses GLib's one shared session connection, made from
    // DBUS_SESSION_BUS_ADDRESS as it stands the first time it is asked for and
    // kept while referenced. It is made here on the keyring's bus and held for
    // the whole run; the variable goes back to the session bus for the rest.
    // GIO is opened at run time as QtKeychain opens libsecret, which needs it.
    void *gio = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    using BusGetSync = void *(*)(int busType, void *cancellable, void **error);
    const auto busGetSync = gio ? reinterpret_cast<BusGetSync>(dlsym(gio, "g_bus_get_sync")) : nullptr;
    if (!busGetSync) {
        qCWarning(lcStore) << "the keyring's own bus cannot be used: GIO is missing";
        return;
    }
    const bool hadSession = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray session = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    constexpr int sessionBusType = 2; // G_BUS_TYPE_SESSION
    void *error = nullptr;
    void *connection = busGetSync(sessionBusType, nullptr, &error); // never released
    if (hadSession)
        qputenv("DBUS_SESSION_BUS_ADDRESS", session);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!connection)
        qCWarning(lcStore) << "the keyring's own bus did not answer";
#endif
}

QString KeychainStore::service()
{
    // QGuiApplication's desktop file name is the platform's application
    // identifier; read as a property so the model needs no QtGui.
    static const QString value = [] {
        if (const QCoreApplication *app = QCoreApplication::instance()) {
            const QString identifier = app->property("desktopFileName").toString();
            if (!identifier.isEmpty())
                return identifier;
        }
        return fallbackService;
    }();
    return value;
}

KeychainQuery KeychainStore::baseQuery(const QString &account)
{
    return {genericPasswordClass, service(), account};
}

std::optional<QByteArray> KeychainStore::read(const QString &account)
{
    const KeychainQuery query = baseQuery(account);
    JobOutcome outcome = keychainThread().run(JobKind::read, query.account, {});
    if (outcome.status == KeychainStatus::success) {
        qCDebug(lcStore).nospace() << "read " << account << ": " << outcome.data.size() << " bytes";
        return std::move(outcome.data);
    }
    if (outcome.status == KeychainStatus::itemNotFound) {
        qCDebug(lcStore).nospace() << "read " << account << ": absent";
        return std::nullopt;
    }
    qCDebug(lcStore).nospace() << "read " << account << ": failed, status " << outcome.status;
    throw failure(outcome);
}

void KeychainStore::save(const QByteArray &data, const QString &account)
{
    // The Secret Service stores with "replace": one call adds the item or
    // replaces the data of the one item with the same attributes. Items live in
    // the login collection, readable only while the session keyring is
    // unlocked and never copied elsewhere: the "when unlocked, this device
    // only" of the platform keychain.
    const KeychainQuery query = baseQuery(account);
    const JobOutcome outcome = keychainThread().run(JobKind::write, query.account, data);
    if (outcome.status != KeychainStatus::success) {
        qCDebug(lcStore).nospace() << "save " << account << ": failed, status " << outcome.status;
        throw failure(outcome);
    }
    qCDebug(lcStore).nospace() << "save " << account << ": " << data.size() << " bytes";
}

void KeychainStore::remove(const QString &account) noexcept
{
    try {
        const KeychainQuery query = baseQuery(account);
        const JobOutcome outcome = keychainThread().run(JobKind::remove, query.account, {});
        qCDebug(lcStore).nospace() << "remove " << account << ": status " << outcome.status;
    } catch (...) {
        // Deleting is best effort by contract: a missing item or a failing
        // store changes nothing for the caller.
    }
}

std::optional<QByteArray> KeychainCredentialStore::read(const QString &account)
{
    return KeychainStore::read(account);
}

void KeychainCredentialStore::save(const QByteArray &data, const QString &account)
{
    KeychainStore::save(data, account);
}

void KeychainCredentialStore::remove(const QString &account) noexcept
{
    KeychainStore::remove(account);
}

} // namespace talvora
