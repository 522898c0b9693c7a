#include "iconcatalog.h"

#include <QHash>

namespace talvora {

namespace {

// Material Icons has no outline/filled pairs in its regular face, so a symbol
// and its ".fill" variant may share a glyph.
const QHash<QString, char32_t> &table()
{
    static const QHash<QString, char32_t> glyphs = {
            {QStringLiteral("arrow.clockwise"), 0xe5d5}, // refresh
            {QStringLiteral("arrow.down.circle"), 0xf181}, // arrow_circle_down
            {QStringLiteral("arrow.right.circle.fill"), 0xeaaa}, // arrow_circle_right
            {QStringLiteral("arrow.triangle.branch"), 0xe0b6}, // call_split
            {QStringLiteral("arrow.triangle.merge"), 0xe0b3}, // call_merge
            {QStringLiteral("arrow.triangle.pull"), 0xe252}, // merge_type
            {QStringLiteral("arrow.turn.down.right"), 0xe5da}, // subdirectory_arrow_right
            {QStringLiteral("arrow.uturn.backward"), 0xe166}, // undo
            {QStringLiteral("arrowtriangle.down.fill"), 0xe5c5}, // arrow_drop_down
            {QStringLiteral("arrow.up.circle"), 0xf182}, // arrow_circle_up
            {QStringLiteral("book.closed"), 0xe865}, // book
            {QStringLiteral("book.closed.fill"), 0xe865}, // book
            {QStringLiteral("checklist"), 0xe6b1}, // checklist
            {QStringLiteral("checkmark"), 0xe5ca}, // check
            {QStringLiteral("checkmark.circle"), 0xe92d}, // check_circle_outline
            {QStringLiteral("checkmark.circle.fill"), 0xe86c}, // check_circle
            {QStringLiteral("chevron.left"), 0xe5cb}, // chevron_left
            {QStringLiteral("chevron.right"), 0xe5cc}, // chevron_right
            {QStringLiteral("chevron.up.chevron.down"), 0xe5d7}, // unfold_more
            {QStringLiteral("clock.arrow.circlepath"), 0xe889}, // history
            {QStringLiteral("circle"), 0xe836}, // radio_button_unchecked
            {QStringLiteral("circle.dotted"), 0xe836}, // radio_button_unchecked
            {QStringLiteral("doc.on.clipboard"), 0xe14f}, // content_paste
            {QStringLiteral("ellipsis.circle"), 0xe5d3}, // more_horiz
            {QStringLiteral("exclamationmark.circle.fill"), 0xe000}, // error
            {QStringLiteral("exclamationmark.triangle.fill"), 0xe002}, // warning
            {QStringLiteral("eye"), 0xe8f4}, // visibility
            {QStringLiteral("eye.slash"), 0xe8f5}, // visibility_off
            {QStringLiteral("folder"), 0xe2c7}, // folder
            {QStringLiteral("gearshape.2"), 0xe8b8}, // settings
            {QStringLiteral("building.2"), 0xe0af}, // business
            {QStringLiteral("globe"), 0xe80b}, // public
            {QStringLiteral("hourglass"), 0xe88b}, // hourglass_empty
            {QStringLiteral("key.fill"), 0xe0da}, // vpn_key
            {QStringLiteral("key.viewfinder"), 0xe0da}, // vpn_key
            {QStringLiteral("laptopcomputer"), 0xe31e}, // laptop
            {QStringLiteral("lock"), 0xe899}, // lock_outline
            {QStringLiteral("lock.fill"), 0xe897}, // lock
            {QStringLiteral("magnifyingglass"), 0xe8b6}, // search
            {QStringLiteral("minus.circle"), 0xe15d}, // remove_circle_outline
            {QStringLiteral("paperplane.circle.fill"), 0xe163}, // send
            {QStringLiteral("paperplane.fill"), 0xe163}, // send
            {QStringLiteral("person.2"), 0xe7fb}, // people
            {QStringLiteral("person.crop.circle"), 0xe853}, // account_circle
            {QStringLiteral("person.crop.circle.fill"), 0xe853}, // account_circle
            {QStringLiteral("plus"), 0xe145}, // add
            {QStringLiteral("plus.circle"), 0xe148}, // add_circle_outline
            {QStringLiteral("plus.circle.fill"), 0xe147}, // add_circle
            {QStringLiteral("plus.square.on.square"), 0xe02e}, // library_add
            {QStringLiteral("safari"), 0xe87a}, // explore
            {QStringLiteral("server.rack"), 0xe875}, // dns
            {QStringLiteral("shield.lefthalf.filled"), 0xe32a}, // security
            {QStringLiteral("slider.horizontal.3"), 0xe429}, // tune
            {QStringLiteral("square.and.arrow.down"), 0xe884}, // get_app
            {QStringLiteral("square.and.arrow.up"), 0xe2c6}, // file_upload
            {QStringLiteral("square.stack.3d.down.right"), 0xe53b}, // layers
            {QStringLiteral("trash"), 0xe872}, // delete
            {QStringLiteral("trash.circle.fill"), 0xe92b}, // delete_forever
            {QStringLiteral("tray.full"), 0xe156}, // inbox
            {QStringLiteral("xmark.circle"), 0xe888}, // highlight_off
            {QStringLiteral("xmark.circle.fill"), 0xe5c9}, // cancel
    };
    return glyphs;
}

} // namespace

char32_t IconCatalog::codepoint(const QString &symbol)
{
    return table().value(symbol, 0);
}

QStringList IconCatalog::symbols()
{
    QStringList names = table().keys();
    names.sort();
    return names;
}

QString IconCatalog::glyph(const QString &symbol) const
{
    const char32_t cp = codepoint(symbol);
    if (cp == 0)
        return {};
    return QString::fromUcs4(&cp, 1);
}

} // namespace talvora
