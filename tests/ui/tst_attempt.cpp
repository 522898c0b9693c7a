// The one way a screen turns a failed request into its text: every kind of
// failure shows its own Spanish text, also after the request has waited, and
// a request that succeeds gives its value and no text.

#include "ui/components/attempt.h"

#include "crypto/sealedbox.h"
#include "github/githuberror.h"
#include "model/keychainstore.h"
#include "support/taskrun.h"

#include <QTest>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

Q_DECLARE_METATYPE(std::exception_ptr)

using namespace talvora;

namespace {

// Answers after a turn of the event loop, as a request does: 7, or `failure`.
QCoro::Task<int> answer(std::exception_ptr failure)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (failure)
        std::rethrow_exception(failure);
    co_return 7;
}

QCoro::Task<> send(std::exception_ptr failure)
{
    co_await answer(std::move(failure));
}

} // namespace

class TestAttempt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valueOrText_data();
    void valueOrText();
};

void TestAttempt::valueOrText_data()
{
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<QString>("text"); // empty: the request succeeds

    QTest::newRow("success") << std::exception_ptr() << QString();
    QTest::newRow("GitHub answer: its description, not its message")
            << std::make_exception_ptr(GitHubError(404, QStringLiteral("Not Found")))
            << QStringLiteral("No encontrado (404). Comprueba el repositorio y que el token tenga acceso a él.");
    QTest::newRow("keychain") << std::make_exception_ptr(
            KeychainError(KeychainStatus::authFailed, QStringLiteral("Colección bloqueada")))
                              << QStringLiteral("Error del Llavero: Colección bloqueada");
    QTest::newRow("own error, non-ASCII text")
            << std::make_exception_ptr(Error(QStringLiteral("Sin conexión con «acme» · año")))
            << QStringLiteral("Sin conexión con «acme» · año");
    QTest::newRow("sealed box: what() as UTF-8")
            << std::make_exception_ptr(SealedBoxError(SealedBoxError::Code::invalidPublicKey))
            << QStringLiteral("La clave pública del repositorio no es válida.");
    QTest::newRow("standard library") << std::make_exception_ptr(std::runtime_error("disk full"))
                                      << QStringLiteral("disk full");
    QTest::newRow("not an exception") << std::make_exception_ptr(42) << QStringLiteral("Error desconocido.");
}

void TestAttempt::valueOrText()
{
    QFETCH(std::exception_ptr, failure);
    QFETCH(QString, text);
    const std::optional<QString> expected = text.isEmpty() ? std::nullopt : std::optional(text);

    const test::Outcome<Attempt<int>> withValue = test::runToEnd(attempt(answer(failure)));
    QVERIFY2(withValue.ended && !withValue.error, qPrintable(withValue.failure())); // attempt never throws
    QCOMPARE(withValue.value->error, expected);
    QCOMPARE(withValue.value->value, text.isEmpty() ? std::optional(7) : std::nullopt);

    const test::Outcome<Attempt<void>> withoutValue = test::runToEnd(attempt(send(failure)));
    QVERIFY2(withoutValue.ended && !withoutValue.error, qPrintable(withoutValue.failure()));
    QCOMPARE(withoutValue.value->error, expected);
}

QTEST_GUILESS_MAIN(TestAttempt)
#include "tst_attempt.moc"
