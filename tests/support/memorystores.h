/*
 * Replaces persistent storage by hash maps that a test reads and fills directly. A failure planted
 * for an account makes each read or save of it throw a KeychainError with that status until the
 * test takes the entry out. The two classes are independent of each other.
 */
#pragma once

// In-memory stand-ins for the credential store and the preferences, with
// injectable failures and a record of every call.

#include "model/credentialstore.h"
#include "model/keychainstore.h"
#include "model/preferences.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>

#include <optional>

namespace talvora::testing {

class MemoryCredentialStore final : public CredentialStore
{
public:
    struct Write
    {
        QString account;
        QByteArray data;
        qint64 atMs; // on clock
    };

    // The clock starts with the store, so the times of writes count from its construction.
    MemoryCredentialStore() { clock.start(); }

    std::optional<QByteArray> read(const QString &account) override
    {
        // Noted before the failure check, so failed reads are listed too.
        reads << account;
        if (const auto failure = readFailures.find(account); failure != readFailures.end())
            throw KeychainError(*failure);
        if (const auto item = items.find(account); item != items.end())
            return *item;
        return std::nullopt;
    }

    void save(const QByteArray &data, const QString &account) override
    {
        // The failure comes first: a refused save leaves the old item in place and adds nothing to
        // the writes.
        if (const auto failure = saveFailures.find(account); failure != saveFailures.end())
            throw KeychainError(*failure);
        items.insert(account, data);
        writes << Write{account, data, clock.elapsed()};
    }

    void remove(const QString &account) noexcept override { items.remove(account); }

    QHash<QString, QByteArray> items;
    QHash<QString, qint32> readFailures; // account -> status
    QHash<QString, qint32> saveFailures; // account -> status
    QStringList reads;
    QList<Write> writes; // successful saves only
    QElapsedTimer clock;
};

class MemoryPreferences final : public Preferences
{
public:
    std::optional<QByteArray> data(const QString &key) const override
    {
        // A missing key gives no value, while an empty array that was stored is returned as such.
        if (const auto value = values.find(key); value != values.end())
            return *value;
        return std::nullopt;
    }

    void setData(const QByteArray &data, const QString &key) override { values.insert(key, data); }

    QHash<QString, QByteArray> values;
};

} // namespace talvora::testing
