#pragma once

// Brings a list model's own copy of a list up to date with a new version of
// it through row signals only (removals, moves, insertions, changes), never a
// reset, so views keep their position and delegates and animate single rows.

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <utility>

namespace talvora {

// Which of `rows` stay in `target`: matched by key in order, each key kept as
// many times as `target` holds it.
template<typename T, typename KeyFn>
QList<bool> keptByKey(const QList<T> &rows, const QList<T> &target, KeyFn key)
{
    QHash<decltype(key(target.first())), qsizetype> wanted;
    for (const T &item : target)
        ++wanted[key(item)];
    QList<bool> keep(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        qsizetype &left = wanted[key(rows[i])];
        keep[i] = left > 0;
        if (left > 0)
            --left;
    }
    return keep;
}

// A list model that keeps its own copy of a list and follows new versions of
// it with row signals only.
class SyncedListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // `rows` is the model's copy, `target` the new list, `key` the identity of
    // an element (duplicates allowed). Rows are matched by identity in order; a
    // row whose content differs gets dataChanged.
    //
    // `rows` may be one stretch of the model's rows starting at row `first`;
    // `resized(delta)` then hears of each insertion and removal after `rows`
    // changed and before the end signal, so the model's layout is right when
    // views read the new rows.
    template<typename T, typename KeyFn, typename Resized = void (*)(qsizetype)>
    void syncRows(
            QList<T> &rows, const QList<T> &target, KeyFn key, int first = 0, Resized resized = [](qsizetype) {});
};

template<typename T, typename KeyFn, typename Resized>
void SyncedListModel::syncRows(QList<T> &rows, const QList<T> &target, KeyFn key, int first, Resized resized)
{
    using Key = decltype(key(target.first()));

    // 1. Remove the rows whose identity is no longer wanted, in blocks from the end.
    const QList<bool> keep = keptByKey(rows, target, key);
    for (qsizetype end = rows.size(); end > 0;) {
        if (keep[end - 1]) {
            --end;
            continue;
        }
        qsizetype begin = end - 1;
        while (begin > 0 && !keep[begin - 1])
            --begin;
        beginRemoveRows({}, first + int(begin), first + int(end - 1));
        rows.remove(begin, end - begin);
        resized(begin - end);
        endRemoveRows();
        end = begin;
    }

    // 2. Walk the new list: keep, move up or insert, so the rows end up in
    //    the new order. `remaining` counts identities still at or after i.
    QHash<Key, qsizetype> remaining;
    for (const T &row : rows)
        ++remaining[key(row)];
    for (qsizetype i = 0; i < target.size(); ++i) {
        const Key wantedKey = key(target[i]);
        if (remaining.value(wantedKey) == 0) {
            qsizetype end = i + 1;
            while (end < target.size() && remaining.value(key(target[end])) == 0)
                ++end;
            beginInsertRows({}, first + int(i), first + int(end - 1));
            rows = rows.mid(0, i) + target.mid(i, end - i) + rows.mid(i);
            resized(end - i);
            endInsertRows();
            i = end - 1;
            continue;
        }
        if (!(key(rows[i]) == wantedKey)) {
            qsizetype from = i + 1;
            while (!(key(rows[from]) == wantedKey))
                ++from;
            beginMoveRows({}, first + int(from), first + int(from), {}, first + int(i));
            rows.move(from, i);
            endMoveRows();
        }
        --remaining[wantedKey];
        if (!(rows[i] == target[i])) {
            rows[i] = target[i];
            const QModelIndex changed = index(first + int(i));
            Q_EMIT dataChanged(changed, changed);
        }
    }
}

} // namespace talvora
