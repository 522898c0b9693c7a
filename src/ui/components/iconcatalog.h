#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace talvora {

// Maps the symbol names the screens use (`key.fill`, `book.closed`, …) to
// glyphs of the bundled Material Icons font.
class IconCatalog : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Icons)
    QML_SINGLETON
public:
    using QObject::QObject;

    // Resource path of the bundled font.
    static constexpr auto fontResource = ":/talvora/fonts/MaterialIcons-Regular.ttf";

    // The glyph for a symbol name; 0 for an unknown name.
    [[nodiscard]] static char32_t codepoint(const QString &symbol);
    [[nodiscard]] static QStringList symbols();

    // The glyph as text for a Text item; empty for an unknown name.
    Q_INVOKABLE [[nodiscard]] QString glyph(const QString &symbol) const;
};

} // namespace talvora
