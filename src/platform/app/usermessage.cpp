/*
 * Turns a caught exception into the text a user reads. The error's kind selects a row of a fixed
 * table, and the language selects one of that row's three texts. A second line for support is then
 * built from the component names and, in some cases, the first line of the error's own message. An
 * error that finds no row skips all this and shows its raw text. The functions keep no state
 * between calls; the table is constant.
 */
#include "usermessage.h"

#include "exception.h"
#include "language.h"

#include <QStringList>

#include <array>

namespace karvo {

namespace {

// Texts in the order of the languages: Portuguese, Spanish, English.
using Texts = std::array<const char *, 3>;

struct Wording {
    ErrorKind kind;
    Texts texts;
};

// Rows are found by kind, so their order is free, but the three texts inside a row must follow the
// language order. A kind left out of this table makes userMessage() show the raw error text and
// hasUserWording() answer false.
const Wording kWordings[] = {
    {ErrorKind::DatabaseStatement,
     {"Não foi possível obter os dados do banco de dados. Tente novamente; se o erro persistir, "
      "informe o suporte técnico com os dados abaixo.",
      "No fue posible obtener los datos de la base de datos. Inténtelo de nuevo; si el error persiste, "
      "informe al soporte técnico con los datos de abajo.",
      "The data could not be read from the database. Try again; if the error persists, "
      "give support the details below."}},
    {ErrorKind::DatabaseConnection,
     {"Não há conexão com o banco de dados. Verifique a rede e entre novamente no sistema; "
      "se o erro persistir, informe o suporte técnico.",
      "No hay conexión con la base de datos. Verifique la red y vuelva a entrar en el sistema; "
      "si el error persiste, informe al soporte técnico.",
      "There is no connection to the database. Check the network and sign in to the system again; "
      "if the error persists, tell support."}},
    {ErrorKind::DatabaseBusy,
     {"Os dados estão em uso por outro usuário. Aguarde alguns instantes e tente novamente.",
      "Los datos están en uso por otro usuario. Espere unos instantes e inténtelo de nuevo.",
      "The data is in use by another user. Wait a moment and try again."}},
    {ErrorKind::InvalidValue,
     {"Um valor informado não é um número ou uma data válida. Confira os valores digitados e tente novamente.",
      "Un valor informado no es un número o una fecha válida. Revise los valores escritos e inténtelo de nuevo.",
      "A value entered is not a valid number or date. Check the values you typed and try again."}},
    {ErrorKind::ReportLayout,
     {"O relatório não pôde ser montado: o seu modelo não confere com os dados. "
      "Informe o suporte técnico com os dados abaixo.",
      "No fue posible montar el informe: su diseño no corresponde a los datos. "
      "Informe al soporte técnico con los datos de abajo.",
      "The report could not be built: its layout does not match its data. "
      "Give support the details below."}},
    {ErrorKind::ReportOutput,
     {"Não foi possível imprimir ou gravar o relatório. Verifique a impressora ou a pasta de destino "
      "e tente novamente.",
      "No fue posible imprimir o grabar el informe. Verifique la impresora o la carpeta de destino "
      "e inténtelo de nuevo.",
      "The report could not be printed or saved. Check the printer or the target folder and try again."}},
    {ErrorKind::ProgramFault,
     {"Ocorreu um erro interno do programa. Feche a janela e tente novamente; se o erro persistir, "
      "informe o suporte técnico com os dados abaixo.",
      "Se produjo un error interno del programa. Cierre la ventana e inténtelo de nuevo; si el error persiste, "
      "informe al soporte técnico con los datos de abajo.",
      "An internal error occurred in the program. Close the window and try again; if the error persists, "
      "give support the details below."}},
};

const Texts kSupportPrefix = {"Para o suporte técnico: ", "Para el soporte técnico: ", "For support: "};

QString pick(const Texts &texts, int language) { return textIn(language, texts[0], texts[1], texts[2]); }

const Wording *wordingOf(ErrorKind kind)
{
    for (const Wording &w : kWordings)
        if (w.kind == kind)
            return &w;
    // Null is an ordinary answer here: it tells the callers that the kind has no wording of its
    // own.
    return nullptr;
}

const Wording *wordingOf(const std::exception &error)
{
    // The kind exists only on the platform's Exception, so any other std::exception yields null,
    // as does an Exception whose kind has no row.
    const auto *e = dynamic_cast<const Exception *>(&error);
    return e ? wordingOf(e->kind()) : nullptr;
}

// The names of the parts involved; for a database failure, or when no part is
// named, followed by the first line of the failure's own text.
QString supportDetail(const Exception &error)
{
    QString detail = error.components().join(QStringLiteral(", "));
    const bool database = dynamic_cast<const EDatabaseError *>(&error) != nullptr;
    if (database || detail.isEmpty()) {
        // Only the first line is kept, so the detail adds no line breaks of its own from the
        // message. Components A and B with the database message "ORA-00942: x\nmore" give "A, B:
        // ORA-00942: x"; without components the result is "ORA-00942: x".
        const QString first = error.message().section(u'\n', 0, 0).trimmed();
        if (!first.isEmpty())
            detail = detail.isEmpty() ? first : detail + QStringLiteral(": ") + first;
    }
    return detail;
}

} // namespace

QString errorText(const std::exception &error)
{
    // The platform's own message is already a QString, so it is taken directly instead of going
    // through what() and a UTF-8 decoding.
    if (const auto *e = dynamic_cast<const Exception *>(&error))
        return e->message();
    return QString::fromUtf8(error.what());
}

bool hasUserWording(const std::exception &error) { return wordingOf(error) != nullptr; }

QString forSupport(const QString &detail, int language) { return pick(kSupportPrefix, language) + detail; }

QString userMessage(const std::exception &error, int language)
{
    const Wording *wording = wordingOf(error);
    if (!wording)
        return errorText(error);
    QString text = pick(wording->texts, language);
    // The cast holds because wordingOf() returns a row only after its dynamic_cast to Exception
    // succeeded; keep this below the null check.
    const QString detail = supportDetail(static_cast<const Exception &>(error));
    // forSupport() adds its prefix even to an empty detail, so the test here keeps a bare prefix
    // off the message.
    if (!detail.isEmpty())
        text += u'\n' + forSupport(detail, language);
    return text;
}

} // namespace karvo
