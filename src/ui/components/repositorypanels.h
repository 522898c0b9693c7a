#pragma once

// The rows of screens that follow a run over many repositories: per
// repository a panel (its header row, then the rows under it) in one flat
// list, so the view creates only the rows on screen, and one repository's
// change costs that repository's rows, not the whole list's.

#include "ui/components/listsync.h"

#include <QHash>
#include <QList>
#include <QString>

#include <bit>
#include <utility>

namespace talvora {

// Where each panel starts: the prefix sums of the panels' row counts, kept
// as a Fenwick tree, so a size change, a start and a row's panel each cost
// O(log panels).
class PanelOffsets
{
public:
    void reset(const QList<qsizetype> &sizes)
    {
        m_tree = QList<qsizetype>(sizes.size() + 1, 0);
        for (qsizetype i = 1; i < m_tree.size(); ++i) {
            m_tree[i] += sizes[i - 1];
            const qsizetype parent = i + (i & -i);
            if (parent < m_tree.size())
                m_tree[parent] += m_tree[i];
        }
    }

    void append(qsizetype size)
    {
        const qsizetype i = m_tree.size();
        // The new node covers (i - lowbit(i), i]: the new panel and the ones before it in that range.
        m_tree.append(size + start(i - 1) - start(i - (i & -i)));
    }

    void add(qsizetype panel, qsizetype delta)
    {
        for (qsizetype i = panel + 1; i < m_tree.size(); i += i & -i)
            m_tree[i] += delta;
    }

    // Rows before panel `panel`.
    [[nodiscard]] qsizetype start(qsizetype panel) const
    {
        qsizetype sum = 0;
        for (qsizetype i = panel; i > 0; i -= i & -i)
            sum += m_tree[i];
        return sum;
    }

    [[nodiscard]] qsizetype count() const { return m_tree.size() - 1; }
    [[nodiscard]] qsizetype total() const { return start(count()); }

    // The panel holding `row` (below total()) and the row's place in it.
    [[nodiscard]] std::pair<qsizetype, qsizetype> find(qsizetype row) const
    {
        qsizetype panel = 0;
        for (qsizetype step = std::bit_floor(size_t(count())); step > 0; step /= 2) {
            if (panel + step <= count() && m_tree[panel + step] <= row) {
                panel += step;
                row -= m_tree[panel];
            }
        }
        // `panel` panels end at or before the row: it is in the next non-empty one.
        return {panel, row};
    }

private:
    QList<qsizetype> m_tree{0}; // 1-based; m_tree[0] unused
};

// A list model of repository panels. `Row` needs operator== and key(): what
// tells a row apart from the others of its panel, so a changed row keeps its
// place and gets dataChanged. A panel may be empty: a repository the screen
// hides keeps its place in the list of panels, so the engines' indexes stay
// the panels' indexes.
template<typename Row>
class RepositoryPanelsModel : public SyncedListModel
{
public:
    // One repository: `key` names it (to follow it when the list changes),
    // `rows` are its header and the rows under it.
    struct Panel
    {
        QString key;
        QList<Row> rows;
    };

    using SyncedListModel::SyncedListModel;

    [[nodiscard]] qsizetype panelCount() const { return m_panels.size(); }
    [[nodiscard]] const Panel &panel(qsizetype panel) const { return m_panels.at(panel); }
    // The panel's first row in the flat list.
    [[nodiscard]] int panelStart(qsizetype panel) const { return int(m_offsets.start(panel)); }
    [[nodiscard]] const Row &row(int row) const
    {
        const auto [panel, at] = m_offsets.find(row);
        return m_panels[panel].rows[at];
    }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_offsets.total());
    }
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        return rowData(row(index.row()), role);
    }

protected:
    // The changes, offered by each screen's model along with what it keeps
    // beside the rows. Every panel at once, for when the whole list changed: panels are
    // matched by key, then each kept one is compared row by row. Row signals
    // only, never a reset.
    void setPanels(const QList<Panel> &panels);
    // One panel's rows, compared with those shown: signals for that panel's rows only.
    void setPanel(qsizetype panel, const QList<Row> &rows);
    void insertPanel(qsizetype panel, const Panel &added);
    void removePanel(qsizetype panel);

    [[nodiscard]] virtual QVariant rowData(const Row &row, int role) const = 0;
    // Every row reads differently through `roles` (a setting of the whole list changed).
    void allRowsChanged(const QList<int> &roles)
    {
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0), index(rowCount() - 1), roles);
    }

private:
    void resetOffsets();
    // How many rows panels [begin, end) of `panels` hold.
    [[nodiscard]] qsizetype rowsOf(const QList<Panel> &panels, qsizetype begin, qsizetype end) const;

    QList<Panel> m_panels;
    PanelOffsets m_offsets;
};

template<typename Row>
void RepositoryPanelsModel<Row>::resetOffsets()
{
    QList<qsizetype> sizes;
    sizes.reserve(m_panels.size());
    for (const Panel &panel : m_panels)
        sizes.append(panel.rows.size());
    m_offsets.reset(sizes);
}

template<typename Row>
qsizetype RepositoryPanelsModel<Row>::rowsOf(const QList<Panel> &panels, qsizetype begin, qsizetype end) const
{
    qsizetype count = 0;
    for (qsizetype i = begin; i < end; ++i)
        count += panels[i].rows.size();
    return count;
}

template<typename Row>
void RepositoryPanelsModel<Row>::setPanel(qsizetype panel, const QList<Row> &rows)
{
    // The offsets follow every insertion and removal before its end signal,
    // so views reading rows from their handlers find the new layout.
    syncRows(
            m_panels[panel].rows, rows, [](const Row &row) { return row.key(); }, panelStart(panel),
            [this, panel](qsizetype delta) { m_offsets.add(panel, delta); });
}

template<typename Row>
void RepositoryPanelsModel<Row>::insertPanel(qsizetype panel, const Panel &added)
{
    const int first = panelStart(panel);
    if (!added.rows.isEmpty())
        beginInsertRows({}, first, first + int(added.rows.size()) - 1);
    m_panels.insert(panel, added);
    if (panel == m_panels.size() - 1)
        m_offsets.append(added.rows.size());
    else
        resetOffsets();
    if (!added.rows.isEmpty())
        endInsertRows();
}

template<typename Row>
void RepositoryPanelsModel<Row>::removePanel(qsizetype panel)
{
    const qsizetype size = m_panels[panel].rows.size();
    const int first = panelStart(panel);
    if (size > 0)
        beginRemoveRows({}, first, first + int(size) - 1);
    m_panels.remove(panel);
    resetOffsets();
    if (size > 0)
        endRemoveRows();
}

template<typename Row>
void RepositoryPanelsModel<Row>::setPanels(const QList<Panel> &target)
{
    // 1. Remove the panels whose key is no longer wanted, in blocks from the end.
    const QList<bool> keep = keptByKey(m_panels, target, [](const Panel &panel) { return panel.key; });
    for (qsizetype end = m_panels.size(); end > 0;) {
        if (keep[end - 1]) {
            --end;
            continue;
        }
        qsizetype begin = end - 1;
        while (begin > 0 && !keep[begin - 1])
            --begin;
        const qsizetype count = rowsOf(m_panels, begin, end);
        const int first = panelStart(begin);
        if (count > 0)
            beginRemoveRows({}, first, first + int(count) - 1);
        m_panels.remove(begin, end - begin);
        resetOffsets();
        if (count > 0)
            endRemoveRows();
        end = begin;
    }

    // 2. Walk the new list: keep, move up or insert, so the panels end up in
    //    the new order, then compare each kept panel's rows. `remaining`
    //    counts keys still at or after i; `at` is panel i's first row.
    QHash<QString, qsizetype> remaining;
    for (const Panel &panel : m_panels)
        ++remaining[panel.key];
    qsizetype at = 0;
    for (qsizetype i = 0; i < target.size(); ++i) {
        const QString &key = target[i].key;
        if (remaining.value(key) == 0) {
            qsizetype end = i + 1;
            while (end < target.size() && remaining.value(target[end].key) == 0)
                ++end;
            const qsizetype count = rowsOf(target, i, end);
            if (count > 0)
                beginInsertRows({}, int(at), int(at + count - 1));
            m_panels = m_panels.mid(0, i) + target.mid(i, end - i) + m_panels.mid(i);
            resetOffsets();
            if (count > 0)
                endInsertRows();
            at += count;
            i = end - 1;
            continue;
        }
        if (m_panels[i].key != key) {
            qsizetype from = i + 1;
            while (m_panels[from].key != key)
                ++from;
            const qsizetype count = m_panels[from].rows.size();
            const int first = panelStart(from);
            if (count > 0)
                beginMoveRows({}, first, first + int(count) - 1, {}, int(at));
            m_panels.move(from, i);
            resetOffsets();
            if (count > 0)
                endMoveRows();
        }
        --remaining[key];
        setPanel(i, target[i].rows);
        at += m_panels[i].rows.size();
    }
}

} // namespace talvora
