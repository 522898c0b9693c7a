#pragma once

// The lists of AppState as item models for the screens. Each keeps a copy of
// its list and is brought up to date by AppState through row signals only
// (inserted, removed, moved, changed), so a screen follows one row at a time.
// AppState's plain lists stay the source of truth.

#include "model/records.h"

#include "app/listsync.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariantList>

namespace talvora {

// Rows: the presets, in the user's order.
class SecretSetListModel : public SyncedListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1, // text of the UUID
        NameRole,
        SecretCountRole,
        RepositoryCountRole,
        RepositoriesRole, // list of full names
        TargetRole, // raw value: "actions", "dependabot", "codespaces", "environment"
        EnvironmentRole,
        HasRepositorySettingsRole,
        HasPagesRole,
        LastSentAtRole, // QDateTime (UTC), or null
        SummaryRole,
        ProblemsRole, // list of texts; empty when the preset may be applied
    };
    Q_ENUM(Role)

    explicit SecretSetListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return int(m_rows.size()); }
    [[nodiscard]] const QList<SecretSet> &sets() const noexcept { return m_rows; }
    // Row of the first preset with this identifier (text form accepted), or -1.
    Q_INVOKABLE [[nodiscard]] int indexOf(const QString &id) const;

    void sync(const QList<SecretSet> &sets);

Q_SIGNALS:
    void countChanged();

private:
    QList<SecretSet> m_rows;
};

// Rows: the repository catalogue, in the order the server listed it.
class RepositoryListModel : public SyncedListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        FullNameRole,
        OwnerRole,
        NameRole, // the part after the owner
        IsPrivateRole,
        AdminRole, // bool, or null when the server did not say
    };
    Q_ENUM(Role)

    explicit RepositoryListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return int(m_rows.size()); }
    [[nodiscard]] const QList<Repository> &repositories() const noexcept { return m_rows; }

    void sync(const QList<Repository> &repositories);

Q_SIGNALS:
    void countChanged();

private:
    QList<Repository> m_rows;
};

// Rows: the repositories of the current or last apply run, in run order. A
// change of one line of a repository is one dataChanged of its row.
class UploadListModel : public SyncedListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        RepositoryRole = Qt::UserRole + 1,
        ErrorRole, // text, or null
        HasErrorRole,
        LinesRole, // list of line maps, see lines()
        LineCountRole,
        FailedCountRole,
        FinishedCountRole, // lines that are created, updated or failed
        IsFinishedRole, // no line pending or running
    };
    Q_ENUM(Role)

    explicit UploadListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return int(m_rows.size()); }
    [[nodiscard]] const QList<RepositoryUpload> &uploads() const noexcept { return m_rows; }

    // The lines of a row, each a map with "id" (UUID text), "name", "status"
    // ("pending", "running", "created", "updated", "failed") and "message"
    // (the failure text, empty otherwise). Empty for a row out of range.
    Q_INVOKABLE [[nodiscard]] QVariantList lines(int row) const;

    void sync(const QList<RepositoryUpload> &uploads);
    // One repository changed in place.
    void updateRow(int row, const RepositoryUpload &upload);

Q_SIGNALS:
    void countChanged();

private:
    QList<RepositoryUpload> m_rows;
};

// Raw text of a line status, as the upload model shows it.
[[nodiscard]] QString statusName(UploadResult::Status::Kind kind);

} // namespace talvora
