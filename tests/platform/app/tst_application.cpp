// Exception routing of the application object, its ownership of the shared
// objects, message processing and the wait cursors.

#include "platform/app/application.h"
#include "platform/app/exception.h"
#include "platform/app/language.h"
#include "platform/app/messages.h"
#include "platform/app/usermessage.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QtTest>

using namespace karvo;

namespace {

// Checks where an exception ends up once the application object gets it: in the installed handler,
// or in a plain message box when there is none or the handler itself fails. Data rows carry a
// Thrown value as an int, raise() turns it into a real throw, and the tests read the recorded
// handler calls and the message log. init() resets that shared state and cleanup() destroys the
// application object, so a later app() builds a new one without a handler. Further tests cover
// ownership, posted events and nested wait cursors.
enum class Thrown { Abort, Error, DatabaseError, StdError, Unknown };

// The cases need no break because they leave by throwing. Unknown throws a plain int, which a
// catch of std::exception does not match, so it exercises the catch-all path.
[[noreturn]] void raise(Thrown kind)
{
    switch (kind) {
    case Thrown::Abort: Abort();
    case Thrown::Error: throw Exception(QStringLiteral("Informe o período"));
    case Thrown::DatabaseError: throw EDatabaseError(QStringLiteral("ORA-00942: table or view does not exist"));
    case Thrown::StdError: throw std::runtime_error("disk full");
    case Thrown::Unknown: throw 42;
    }
    // Reached for a value outside the enum: a noreturn function that ran off its end would be
    // undefined behaviour.
    throw 0;
}

} // namespace

class TestApplication : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void routing_data();
    void routing();
    void failingHandlerFallsBackToDefault_data();
    void failingHandlerFallsBackToDefault();
    void ownsSharedObjects();
    void processMessagesDeliversPostedEvents();
    void cursorsRestoredAfterException();

private:
    QStringList m_handled;
    QObject *m_sender = nullptr;
};

void TestApplication::init()
{
    m_handled.clear();
    m_sender = nullptr;
    MessageService::clearLog();
    MessageService::setPlainTitle(QStringLiteral("karvo"));
    MessageService::setResponder([](const MessageRecord &) { return int(mrOk); });
}

// Runs after a failed check too. Handlers capture the test object or locals of a finished test
// function, so the application object that holds them has to go before the next row.
void TestApplication::cleanup()
{
    Application::destroyInstance();
    MessageService::setResponder({});
}

void TestApplication::routing_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("withHandler");
    QTest::addColumn<QString>("handled");   // text the handler receives; empty: not called
    QTest::addColumn<QString>("shown");     // text of the plain box; empty: no box

    const QString error = QStringLiteral("Informe o período");
    const QString ora = QStringLiteral("ORA-00942: table or view does not exist");
    QTest::newRow("abort, handler") << int(Thrown::Abort) << true << "" << "";
    QTest::newRow("abort, no handler") << int(Thrown::Abort) << false << "" << "";
    QTest::newRow("error, handler") << int(Thrown::Error) << true << error << "";
    QTest::newRow("error, no handler") << int(Thrown::Error) << false << "" << error;
    QTest::newRow("database error, handler") << int(Thrown::DatabaseError) << true << ora << "";
    // The plain box words a database failure for the user, with the Oracle
    // text for support.
    const QString oraWorded = userMessage(EDatabaseError(ora));
    // The expected text comes from userMessage() itself, so its shape is checked on its own here:
    // the raw text must be the last line, in the support wording.
    QVERIFY(oraWorded.endsWith(u'\n' + forSupport(ora)));
    QTest::newRow("database error, no handler") << int(Thrown::DatabaseError) << false << "" << oraWorded;
    QTest::newRow("std error, handler") << int(Thrown::StdError) << true << "disk full" << "";
    QTest::newRow("std error, no handler") << int(Thrown::StdError) << false << "" << "disk full";
    // An int carries no text, so the handler is given a std::exception with this fixed one.
    QTest::newRow("unknown, handler") << int(Thrown::Unknown) << true << "Unknown exception" << "";
}

void TestApplication::routing()
{
    QFETCH(int, kind);
    QFETCH(bool, withHandler);
    QFETCH(QString, handled);
    QFETCH(QString, shown);

    if (withHandler)
        app()->setOnException([this](QObject *sender, const std::exception &e) {
            m_sender = sender;
            // A karvo exception hands over its message as a QString; others give the bytes of
            // what(), read as UTF-8.
            const auto *k = dynamic_cast<const Exception *>(&e);
            m_handled << (k ? k->message() : QString::fromUtf8(e.what()));
        });

    QObject button;
    // As the form runtime does it: catch at the dispatch point and hand over.
    try {
        raise(Thrown(kind));
    } catch (...) {
        // Takes no exception argument, so it must be called inside the catch block, while the
        // exception is still the current one.
        app()->handleCurrentException(&button);
    }

    // Comparing whole lists also catches a handler that is called twice.
    QCOMPARE(m_handled, handled.isEmpty() ? QStringList() : QStringList{handled});
    if (!handled.isEmpty())
        QCOMPARE(m_sender, &button);
    if (shown.isEmpty()) {
        QVERIFY(MessageService::log().isEmpty());
    } else {
        QCOMPARE(MessageService::log().size(), 1);
        const MessageRecord &box = MessageService::log().first();
        QCOMPARE(box.type, MsgType::Plain);
        QCOMPARE(box.title, QStringLiteral("karvo"));
        QCOMPARE(box.text, shown);
        QCOMPARE(box.buttons, ButtonsOK);
    }
}

// A handler that fails falls back to the plain box; what it threw is worded
// in the session's language (first line), the raw text follows for support.
void TestApplication::failingHandlerFallsBackToDefault_data()
{
    QTest::addColumn<int>("handlerThrows");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("wording");   // the first line starts so; empty: no box
    QTest::addColumn<QString>("support");   // the second line
    const QString ora = QStringLiteral("ORA-00942: table or view does not exist");
    const QString unknown = QStringLiteral("Unknown exception in the exception handler");
    // The box reports what the handler threw; the text of the exception it was given, "first",
    // does not appear.
    QTest::newRow("database failure, pt") << int(Thrown::DatabaseError) << 1
                                          << "Não foi possível obter os dados" << "Para o suporte técnico: " + ora;
    QTest::newRow("unknown object, pt") << int(Thrown::Unknown) << 1 << "Ocorreu um erro interno do programa"
                                        << "Para o suporte técnico: " + unknown;
    QTest::newRow("unknown object, es") << int(Thrown::Unknown) << 2 << "Se produjo un error interno del programa"
                                        << "Para el soporte técnico: " + unknown;
    QTest::newRow("unknown object, en") << int(Thrown::Unknown) << 3 << "An internal error occurred in the program"
                                        << "For support: " + unknown;
    QTest::newRow("handler aborts") << int(Thrown::Abort) << 1 << "" << "";
}

void TestApplication::failingHandlerFallsBackToDefault()
{
    QFETCH(int, handlerThrows);
    QFETCH(int, language);
    QFETCH(QString, wording);
    QFETCH(QString, support);
    LanguageDispatcher dispatcher;
    QVERIFY(dispatcher.setActiveLanguage(language));
    LanguageDispatcher::setCurrent(&dispatcher);
    int calls = 0;
    app()->setOnException([&](QObject *, const std::exception &) {
        ++calls;
        // Thrown from inside the handler; the count of one checked below shows that this second
        // exception is not sent back to the handler, which would recurse.
        raise(Thrown(handlerThrows));
    });
    app()->handleException(nullptr, Exception(QStringLiteral("first")));
    // Reset before the checks: a failed one returns at once and would leave the current pointer
    // aimed at the destroyed local dispatcher.
    LanguageDispatcher::setCurrent(nullptr);
    QCOMPARE(calls, 1);
    if (wording.isEmpty()) {
        QVERIFY(MessageService::log().isEmpty());
    } else {
        QCOMPARE(MessageService::log().size(), 1);
        const QStringList lines = MessageService::log().first().text.split(u'\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(wording), qPrintable(lines[0]));
        QCOMPARE(lines[1], support);
    }
}

void TestApplication::ownsSharedObjects()
{
    Application *first = Application::instance();
    QCOMPARE(app(), first);
    // Owned through the Qt parent link; QPointer turns null when the child is deleted with its
    // parent.
    QPointer<QObject> shared = new QObject(first);
    first->setOnException([](QObject *, const std::exception &) {});

    Application::destroyInstance();
    QVERIFY(shared.isNull());

    // A new object starts without the old handler.
    QVERIFY(!app()->onException());
    app()->handleException(nullptr, Exception(QStringLiteral("after")));
    QCOMPARE(MessageService::log().size(), 1);
}

void TestApplication::processMessagesDeliversPostedEvents()
{
    bool delivered = false;
    // A queued call is posted as an event even within one thread, so it waits for
    // processMessages(). The lambda refers to a local and has to run before this function returns.
    QMetaObject::invokeMethod(this, [&] { delivered = true; }, Qt::QueuedConnection);
    QVERIFY(!delivered);
    app()->processMessages();
    QVERIFY(delivered);
}

void TestApplication::cursorsRestoredAfterException()
{
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    try {
        HourglassCursor hourglass;
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            // Override cursors form a stack: the inner one hides the hourglass, and leaving the
            // scope shows it again.
            SqlWaitCursor sql;
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        }
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // Two cursors are alive when the throw comes, so unwinding must pop both for the final
        // check to find none.
        SqlWaitCursor sql;
        raise(Thrown::DatabaseError);
    } catch (const EDatabaseError &) {
    }
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
