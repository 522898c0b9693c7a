/*
 * Builds a captured part and its label, and turns the exception being handled into text.
 */
#include "app/capture.h"

#include "model/error.h"

namespace talvora {

CapturedPart CapturedPart::named(QString key, QString title)
{
    CapturedPart part;
    part.key = std::move(key);
    part.title = std::move(title);
    return part;
}

QString CapturedPart::label() const
{
    if (failure)
        return title;
    QString text = title + QStringLiteral(" · ") + QString::number(count);
    if (!countNote.isEmpty())
        text += QStringLiteral(" (") + countNote + QStringLiteral(")");
    return text;
}

QString captureFailureText()
{
    // Call it from a catch block; elsewhere std::current_exception() gives a null pointer.
    return describeError(std::current_exception());
}

} // namespace talvora
