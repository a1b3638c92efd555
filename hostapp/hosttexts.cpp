/*
 * Turns the host program's Portuguese wordings into the user's language and decides which language
 * that is. A run starts with hostLanguage(), which works on plain arguments and environment
 * variables and so needs no application object. A HostLanguage built from its result then installs
 * a dispatcher as the current one, and from that point the one-argument hostText() follows it
 * through sessionLanguage(). Before that, a caller has to pass the number itself to the
 * two-argument form. Both forms end in one search of a constant table, and commandHelp() patches
 * Qt's own help text, which is not in that table.
 */
#include "hosttexts.h"

#include "platform/app/language.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstring>

namespace karvo::hostapp {

namespace {

// One row of the table: the same text three times. The rows are filled by position, so the order
// of the fields is also the order of the strings in each row; swapping two fields would compile
// without complaint and show the wrong language. The pointers refer to string literals, which live
// as long as the program, so nothing here is owned or freed.
struct HostText {
    // Both the search key and the text shown in Portuguese. Changing this wording means changing
    // it at each call that asks for it, in the same step, or the search no longer finds the row.
    const char *portuguese;
    const char *spanish;
    const char *english;
};

// Searched from top to bottom, so if two rows had the same Portuguese text the first would win.
// Neighbouring literals without a comma between them join into one string; a comma starts the next
// language, so a stray or forgotten comma shifts the texts of the row. The markers %1 and %2 are
// filled in by the caller after the lookup, so the three wordings of a row must carry the same
// markers with the same meaning. A doubled backslash before n prints as the two characters \n,
// which is what the user is meant to type.
const HostText kTexts[] = {
    // The report menu.
    {"Karvo - Livros Fiscais", "Karvo - Libros Fiscales", "Karvo - Fiscal Books"},
    {"Relatórios ICMS/IPI", "Informes ICMS/IPI", "ICMS/IPI reports"},
    {"Apuração ICMS/IPI - Entradas", "Apuración ICMS/IPI - Entradas", "ICMS/IPI assessment - Entries"},
    {"Apuração ICMS/IPI - Saídas", "Apuración ICMS/IPI - Salidas", "ICMS/IPI assessment - Exits"},
    {"Entradas por U.F.", "Entradas por estado (U.F.)", "Entries by state (UF)"},
    {"Saídas por U.F.", "Salidas por estado (U.F.)", "Exits by state (UF)"},
    {"Alíquota CFOP (Entrada/Saída)", "Alícuota por CFOP (Entrada/Salida)", "ICMS rate by CFOP (Entries/Exits)"},
    {"Abrir em modo modal", "Abrir en modo modal", "Open as a modal window"},
    {"Diálogos...", "Diálogos...", "Dialogs..."},
    {"Sair", "Salir", "Exit"},
    {"O relatório \"%1\" não pôde ser aberto. Confira se a instalação do módulo fiscal está completa; "
     "se o erro persistir, informe o suporte técnico.",
     "No fue posible abrir el informe \"%1\". Verifique que la instalación del módulo fiscal esté completa; "
     "si el error persiste, informe al soporte técnico.",
     "The report \"%1\" could not be opened. Check that the fiscal module is completely installed; "
     "if the error persists, tell support."},
    // The window where the lookup dialogs can be tried.
    {"Diálogos", "Diálogos", "Dialogs"},
    {"0 - Nota de entrada", "0 - Nota de entrada", "0 - Entry note"},
    {"1 - Pedido de venda", "1 - Pedido de venta", "1 - Sales order"},
    {"Categorias:", "Categorías:", "Categories:"},
    {"Empresa:", "Empresa:", "Company:"},
    {"Natureza:", "Naturaleza:", "Nature of operation:"},
    {"Pesquisa Categoria", "Buscar categoría", "Find category"},
    {"Pesquisa (empresas)", "Buscar (empresas)", "Find (companies)"},
    {"Pesquisa (naturezas)", "Buscar (naturalezas)", "Find (natures of operation)"},
    {"(nenhuma)", "(ninguna)", "(none)"},

    // The command line: usage, help of the options, messages on stderr.
    {"uso: karvo-host COMANDO [ARGUMENTOS]", "uso: karvo-host COMANDO [ARGUMENTOS]", "usage: karvo-host COMMAND [ARGS]"},
    {"comandos:", "comandos:", "commands:"},
    {"\"karvo-host COMANDO --help\" descreve um comando.", "\"karvo-host COMANDO --help\" describe un comando.",
     "\"karvo-host COMMAND --help\" describes one command."},
    {"comando desconhecido '%1'", "comando desconocido '%1'", "unknown command '%1'"},
    {"uso: %1", "uso: %1", "usage: %1"},
    {"--db PATH é obrigatório", "--db PATH es obligatorio", "--db PATH is required"},
    {"--pdf FILE é obrigatório", "--pdf FILE es obligatorio", "--pdf FILE is required"},
    {"--company recebe o código de uma empresa: um número inteiro de 1 a %1",
     "--company recibe el código de una empresa: un número entero de 1 a %1",
     "--company takes a company code: a whole number from 1 to %1"},
    {"não foi possível gravar a saída padrão: %1", "no fue posible grabar la salida estándar: %1",
     "could not write the standard output: %1"},
    {"erro de gravação", "error de escritura", "write error"},
    {"--language recebe 1, 2 ou 3", "--language recibe 1, 2 o 3", "--language takes 1, 2 or 3"},
    {"--notes recebe um número inteiro de linhas de nota", "--notes recibe un número entero de líneas de nota",
     "--notes takes a whole number of note lines"},
    {"--seed recebe um número inteiro não negativo", "--seed recibe un número entero no negativo",
     "--seed takes a whole non-negative number"},
    {"sem senha do papel: defina KARVO_ROLE_PASSWORD, ponha role_password em [database] em %1 ou passe "
     "--role-password-file",
     "sin contraseña del rol: defina KARVO_ROLE_PASSWORD, ponga role_password en [database] en %1 o pase "
     "--role-password-file",
     "no role password: set KARVO_ROLE_PASSWORD, put role_password under [database] in %1, or pass "
     "--role-password-file"},
    {"não é possível ler a senha do papel de %1: %2", "no es posible leer la contraseña del rol de %1: %2",
     "cannot read the role password from %1: %2"},
    {"o arquivo %1 não tem a senha do papel na primeira linha",
     "el archivo %1 no tiene la contraseña del rol en la primera línea",
     "the file %1 holds no role password on its first line"},
    {"Senha do papel KARVO_USER: ", "Contraseña del rol KARVO_USER: ", "Password of the role KARVO_USER: "},
    {"A mesma senha outra vez: ", "La misma contraseña otra vez: ", "The same password again: "},
    {"as duas senhas digitadas não são iguais", "las dos contraseñas escritas no son iguales",
     "the two passwords typed differ"},
    {"as linhas foram carregadas, mas as estatísticas do planejador não foram atualizadas (as consultas podem ficar "
     "lentas até um ANALYZE): %1",
     "las filas se cargaron, pero las estadísticas del planificador no se actualizaron (las consultas pueden ser "
     "lentas hasta un ANALYZE): %1",
     "the rows were loaded, but the planner's statistics were not updated (queries may be slow until an ANALYZE): %1"},
    {"gui precisa de uma tela (DISPLAY ou WAYLAND_DISPLAY); sem tela, render grava um relatório em PDF",
     "gui necesita una pantalla (DISPLAY o WAYLAND_DISPLAY); sin pantalla, render graba un informe en PDF",
     "gui needs a display (DISPLAY or WAYLAND_DISPLAY); without one, render writes a report to PDF"},
    {"páginas: %1", "páginas: %1", "pages: %1"},
    {"%1 (nada foi carregado)", "%1 (no se cargó nada)", "%1 (nothing was loaded)"},
    {"página %1", "página %1", "page %1"},
    {"Preenche o banco de dados com dados de demonstração.", "Llena la base de datos con datos de demostración.",
     "Fill the database with demo data."},
    {"Linhas de nota dos dados de demonstração (padrão 20000).",
     "Líneas de nota de los datos de demostración (por defecto 20000).", "Note lines of the demo data (default 20000)."},
    {"Semente dos dados de demonstração (padrão 1).", "Semilla de los datos de demostración (por defecto 1).",
     "Seed of the demo data (default 1)."},
    {"Usuário do banco de dados (padrão KARVO).", "Usuario de la base de datos (por defecto KARVO).",
     "Database user (default KARVO)."},
    {"Lê a senha do papel KARVO_USER da primeira linha deste arquivo (sem ela: KARVO_ROLE_PASSWORD, o arquivo de "
     "configurações ou, num terminal, a senha digitada).",
     "Lee la contraseña del rol KARVO_USER de la primera línea de este archivo (sin ella: KARVO_ROLE_PASSWORD, el "
     "archivo de configuración o, en una terminal, la contraseña escrita).",
     "Read the password of the role KARVO_USER from the first line of this file (without it: KARVO_ROLE_PASSWORD, "
     "the settings file or, on a terminal, the password typed)."},
    {"Substitui um banco de dados existente (o novo é feito ao lado e toma o lugar do antigo só quando completo).",
     "Reemplaza una base de datos existente (la nueva se hace al lado y toma el lugar de la anterior solo cuando "
     "está completa).",
     "Replace an existing database (the new one is made beside it and takes its place only when complete)."},
    {"O arquivo do banco de dados a criar, ou o endereço de um banco de dados PostgreSQL (postgresql://...).",
     "El archivo de la base de datos a crear, o la dirección de una base de datos PostgreSQL (postgresql://...).",
     "The database file to create, or the address of a PostgreSQL database (postgresql://...)."},
    {"O arquivo ou o endereço do servidor do banco de dados do host.",
     "El archivo o la dirección del servidor de la base de datos del host.", "The host database file or server address."},
    {"Imprime o resultado como CSV.", "Imprime el resultado como CSV.", "Print the result as CSV."},
    {"Torna atual a empresa N na sessão antes da instrução.", "Hace actual la empresa N en la sesión antes de la sentencia.",
     "Make company N current in the session first."},
    {"Uma instrução no dialeto do host.", "Una sentencia en el dialecto del host.", "One statement in the host dialect."},
    {"Mostra a instrução traduzida e o plano do banco de dados para ela, sem executá-la.",
     "Muestra la sentencia traducida y el plan de la base de datos para ella, sin ejecutarla.",
     "Show the translated statement and the database's plan for it, without running it."},
    {"Dá o valor do parâmetro :NAME, como texto (repetível).", "Da el valor del parámetro :NAME, como texto (repetible).",
     "Give parameter :NAME its value, as text (repeatable)."},
    {"--param recebe NAME=VALUE", "--param recibe NAME=VALUE", "--param takes NAME=VALUE"},
    {"Uma instrução no dialeto do host (- a lê da entrada padrão).",
     "Una sentencia en el dialecto del host (- la lee de la entrada estándar).",
     "One statement in the host dialect (- reads it from standard input)."},
    {"Esvazia antes cada tabela que um arquivo carrega (na mesma transação), para recarregar a exportação de um "
     "cliente.",
     "Vacía antes cada tabla que carga un archivo (en la misma transacción), para recargar la exportación de un "
     "cliente.",
     "Empty each table a file loads into first (in the same transaction), to reload a site's export."},
    {"Pasta de arquivos CSV, um por objeto do host.", "Carpeta de archivos CSV, uno por objeto del host.",
     "Folder of CSV files, one per host object."},
    {"O arquivo do banco de dados do host.", "El archivo de la base de datos del host.", "The host database file."},
    {"O arquivo PDF a gravar.", "El archivo PDF a grabar.", "The PDF file to write."},
    {"Preenche um controle da janela (repetível). As linhas de um memo são separadas por \\n, p.ex. "
     "MemoEmpresa=1\\n2; datas dd/mm/aaaa ou aaaa-mm-dd; caixas de seleção e botões de opção 1 ou 0.",
     "Llena un control de la ventana (repetible). Las líneas de un memo se separan con \\n, p.ej. "
     "MemoEmpresa=1\\n2; fechas dd/mm/aaaa o aaaa-mm-dd; casillas y botones de opción 1 o 0.",
     "Fill a control of the window (repeatable). Memo lines are separated by \\n, e.g. MemoEmpresa=1\\n2; "
     "dates dd/mm/yyyy or yyyy-mm-dd; check boxes and radio buttons 1 or 0."},
    {"Grava também as linhas impressas como CSV.", "Graba también las líneas impresas como CSV.",
     "Also write the printed rows as CSV."},
    {"Grava também cada consulta aberta ao fim da produção do relatório como DIR/<nome da consulta>.csv.",
     "Graba también cada consulta abierta al terminar la producción del informe como DIR/<nombre de la consulta>.csv.",
     "Also write every query open once the report is produced as DIR/<query name>.csv."},
    {"Grava também uma pasta de trabalho com uma planilha por consulta que o relatório imprimiu (com o nome da "
     "consulta), em células tipadas.",
     "Graba también un libro con una hoja por consulta que el informe imprimió (con el nombre de la consulta), en "
     "celdas tipadas.",
     "Also write a workbook with one worksheet per query the report printed (named after the query), in typed cells."},
    {"Põe os termos de abertura e de encerramento do livro em volta das suas folhas.",
     "Pone los términos de apertura y de cierre del libro alrededor de sus hojas.",
     "Put the book's opening and closing terms around its sheets."},
    {"Grava o PDF como PDF/A-1b.", "Graba el PDF como PDF/A-1b.", "Write the PDF as PDF/A-1b."},
    {"A empresa atual (padrão 1).", "La empresa actual (por defecto 1).", "The current company (default 1)."},
    {"1 português, 2 espanhol, 3 inglês (padrão: o do ambiente, senão português).",
     "1 portugués, 2 español, 3 inglés (por defecto: el del entorno, si no portugués).",
     "1 Portuguese, 2 Spanish, 3 English (default: the environment's, else Portuguese)."},
    {"A biblioteca de relatórios (padrão: libkarvo_reports.so ao lado do karvo-host).",
     "La biblioteca de informes (por defecto: libkarvo_reports.so junto a karvo-host).",
     "The report library (default: libkarvo_reports.so beside karvo-host)."},
    {"Nunca usa uma tela.", "Nunca usa una pantalla.", "Never use a display."},
    {"p.ex. Ex_F_Rel_Detalhamento_Entrada_UF", "p.ej. Ex_F_Rel_Detalhamento_Entrada_UF",
     "e.g. Ex_F_Rel_Detalhamento_Entrada_UF"},
    {"O menu de relatórios do host sobre o banco de dados do host embutido.",
     "El menú de informes del host sobre la base de datos del host integrada.",
     "The host's report menu on the embedded host database."},
    {"o subcomando", "el subcomando", "the subcommand"},
    {"O banco de dados do host embutido.", "La base de datos del host integrada.", "Embedded host database."},
    {"Empresa atual da sessão (padrão 1).", "Empresa actual de la sesión (por defecto 1).",
     "Current company of the session (default 1)."},
    {"Abre esta janela de relatório (não modal) em vez do menu.",
     "Abre esta ventana de informe (no modal) en lugar del menú.",
     "Open this report window (modeless) instead of the menu."},
    {"Imprime as legendas dos botões do menu, ou da janela de --open, e sai.",
     "Imprime los textos de los botones del menú, o de la ventana de --open, y sale.",
     "Print the captions of the buttons of the menu, or of the window of --open, and quit."},
    {"Abre a janela Diálogos e nela este diálogo: categoria, cfops, pesquisaglobal2, pesquisaglobal.",
     "Abre la ventana Diálogos y en ella este diálogo: categoria, cfops, pesquisaglobal2, pesquisaglobal.",
     "Open the Diálogos window and in it this dialog: categoria, cfops, pesquisaglobal2, pesquisaglobal."},
    // Opening the host database and loading the library.
    {"nenhum banco de dados do host foi informado", "no se indicó ninguna base de datos del host",
     "no host database given"},
    {"não é possível abrir o banco de dados do host %1: o arquivo não existe",
     "no es posible abrir la base de datos del host %1: el archivo no existe",
     "cannot open the host database %1: no such file"},
    {"não é possível abrir o banco de dados do host %1: %2", "no es posible abrir la base de datos del host %1: %2",
     "cannot open the host database %1: %2"},
    {"não é possível abrir o banco de dados do host %1: não é um banco de dados do host",
     "no es posible abrir la base de datos del host %1: no es una base de datos del host",
     "cannot open the host database %1: not a host database"},
    {"não é possível iniciar a sessão do host em %1: %2", "no es posible iniciar la sesión del host en %1: %2",
     "cannot start the host session on %1: %2"},
    {"não é possível carregar a biblioteca de relatórios %1: o arquivo não existe",
     "no es posible cargar la biblioteca de informes %1: el archivo no existe",
     "cannot load the report library %1: no such file"},
    {"não é possível carregar a biblioteca de relatórios %1: %2", "no es posible cargar la biblioteca de informes %1: %2",
     "cannot load the report library %1: %2"},
    {"DBSync falhou: %1", "DBSync falló: %1", "DBSync failed: %1"},
    {"a biblioteca de relatórios %1 não tem a exportação %2", "la biblioteca de informes %1 no tiene la exportación %2",
     "the report library %1 has no export %2"},
    // Signed books: render --sign and verify-signature.
    {"Assina o PDF com o certificado de um arquivo PKCS#12 ou de um URI PKCS#11 (pkcs11:token=...;object=...). A senha "
     "ou o PIN vem de KARVO_SIGN_PIN ou de --sign-pin-file, nunca da linha de comando.",
     "Firma el PDF con el certificado de un archivo PKCS#12 o de un URI PKCS#11 (pkcs11:token=...;object=...). La "
     "contraseña o el PIN viene de KARVO_SIGN_PIN o de --sign-pin-file, nunca de la línea de comandos.",
     "Sign the PDF with the certificate of a PKCS#12 file or of a PKCS#11 URI (pkcs11:token=...;object=...). The "
     "password or PIN comes from KARVO_SIGN_PIN or --sign-pin-file, never from the command line."},
    {"O módulo PKCS#11 do token (padrão: a configuração do p11-kit).",
     "El módulo PKCS#11 del token (por defecto: la configuración de p11-kit).",
     "The token's PKCS#11 module (default: the p11-kit configuration)."},
    {"O arquivo com a senha ou o PIN do certificado.", "El archivo con la contraseña o el PIN del certificado.",
     "The file holding the certificate's password or PIN."},
    {"--sign-module e --sign-pin-file só valem com --sign", "--sign-module y --sign-pin-file solo valen con --sign",
     "--sign-module and --sign-pin-file only go with --sign"},
    {"Certificados raiz confiáveis (PEM): confere se o certificado do signatário chega a um deles.",
     "Certificados raíz de confianza (PEM): comprueba si el certificado del firmante llega a uno de ellos.",
     "Trusted root certificates (PEM): check that the signer's certificate chains to one of them."},
    {"O PDF assinado.", "El PDF firmado.", "The signed PDF."},
    {"não é possível ler %1", "no es posible leer %1", "cannot read %1"},
    {"%1: nenhuma assinatura", "%1: ninguna firma", "%1: no signature"},
    {"signatário: %1", "firmante: %1", "signer: %1"},
    {"certificado: %1", "certificado: %1", "certificate: %1"},
    {"hora da assinatura: %1", "hora de la firma: %1", "signing time: %1"},
    {"formato: %1", "formato: %1", "format: %1"},
    {"bytes: intactos", "bytes: intactos", "bytes: intact"},
    {"bytes: ALTERADOS (%1)", "bytes: ALTERADOS (%1)", "bytes: CHANGED (%1)"},
    {"abrangência: o arquivo inteiro, menos a assinatura", "alcance: el archivo entero, menos la firma",
     "coverage: the whole file but the signature"},
    {"abrangência: NÃO o arquivo inteiro", "alcance: NO el archivo entero", "coverage: NOT the whole file"},
    {"certificado: confiança não conferida (sem --trust)", "certificado: confianza no comprobada (sin --trust)",
     "certificate: trust not checked (no --trust)"},
    {"certificado: confiável", "certificado: de confianza", "certificate: trusted"},
    {"certificado: NÃO confiável (%1)", "certificado: NO de confianza (%1)", "certificate: NOT trusted (%1)"},
};

} // namespace

// Finds the row whose Portuguese text equals the argument and lets textIn() pick one of its three
// wordings by number: "Sair" with language 2 gives "Salir". The argument must be a valid,
// null-terminated UTF-8 string, since it goes straight to strcmp. The result still holds its %1
// markers, so the key has to be passed with the markers in place and .arg() applied to what comes
// back; a text that is already filled in would match no row.
QString hostText(const char *portuguese, int language)
{
    // A plain linear search is enough for texts asked for one at a time. The comparison is exact,
    // byte for byte, including case, accents and final punctuation: "Diálogos" and "Diálogos..."
    // are two different rows.
    for (const HostText &t : kTexts)
        if (std::strcmp(t.portuguese, portuguese) == 0)
            return karvo::textIn(language, t.portuguese, t.spanish, t.english);
    // No row matched. The caller gets its own Portuguese text in whatever language was asked for,
    // so a missing or misspelt key shows up as an untranslated text and not as an error or an
    // empty string.
    return QString::fromUtf8(portuguese);
}

// The language is read again at each call, so a text fetched earlier keeps its old language when
// the session's changes; windows that must follow a change have to ask again. What it answers
// depends on the dispatcher that is current at that moment, which is why code that runs before a
// HostLanguage exists uses the overload with an explicit number.
QString hostText(const char *portuguese) { return hostText(portuguese, karvo::sessionLanguage()); }

// Qt knows only the program's name, so its usage line lacks the subcommand. The name is inserted
// just before the options marker: with command "import", a line such as "Usage: karvo-host
// [options] DIR" becomes "Usage: karvo-host import [options] DIR". Call it once the application
// object exists, because Qt takes the program's name from there, and after the parser has its
// options and positional arguments, because the text is built from what it holds at that moment.
QString commandHelp(const QCommandLineParser &parser, const QString &command)
{
    // The usage line comes first in Qt's help, so the first occurrence of the marker, which is the
    // one searched for below, is the one in that line and not one in a description further down.
    QString text = parser.helpText();
    // Qt's own wording of the marker, in the language of its translations.
    const qsizetype at = text.indexOf(QCoreApplication::translate("QCommandLineParser", "[options]"));
    // Qt writes the marker only when the parser has options. Without it indexOf() gives -1 and the
    // help is returned unchanged, since there is no reliable place to insert the name. The space
    // is added after the command because the one before the marker is already there.
    if (at >= 0)
        text.insert(at, command + u' ');
    return text;
}

// Gives the language as a number, trying three sources in order: a usable --language argument, the
// first locale variable that is not empty, and finally Portuguese. It reports no error and prints
// nothing, so it can run before any command has parsed its options, and even the messages about
// bad arguments can come out in the right language. It changes no state either; the result takes
// effect only when it is passed on or given to a HostLanguage.
int hostLanguage(int argc, char **argv)
{
    // Starts at 1 to skip the program's name. The first usable value ends the search, so with
    // "--language 2 --language 3" the answer is 2.
    for (int i = 1; i < argc; ++i) {
        // Reset for each argument, so that a value found earlier and rejected is not looked at
        // again.
        const char *value = nullptr;
        // Both spellings are accepted: "--language 2" takes the next argument, and "--language=2"
        // takes what follows the equals sign. The bound on i + 1 keeps a final "--language" with
        // nothing after it from being read as having a value. The number 11 is the length of
        // "--language=", used both to compare the prefix and to step over it, so it must change
        // along with that text.
        if (!std::strcmp(argv[i], "--language") && i + 1 < argc)
            value = argv[i + 1];
        else if (!std::strncmp(argv[i], "--language=", 11))
            value = argv[i] + 11;
        // Exactly one digit from 1 to 3 counts. "2" passes and gives '2' - '0' = 2, while "7",
        // "22" and "es" are passed over and the search goes on, in the end to the environment. An
        // empty value, as in "--language=", fails the first comparison, so the byte after its
        // terminator is never read.
        if (value && value[0] >= '1' && value[0] <= '3' && value[1] == '\0')
            return value[0] - '0';
    }
    // The order is the usual POSIX precedence for messages: LC_ALL overrides LC_MESSAGES, and LANG
    // is the fallback for both.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // Lower case makes the prefix tests below ignore case: "en_US.UTF-8" becomes "en_us.utf-8"
        // and begins with "en".
        const QByteArray locale = qgetenv(name).toLower();
        // qgetenv() gives an empty array both for a variable that is not set and for one set to
        // nothing, so either way the next variable is asked.
        if (locale.isEmpty())
            continue;
        // Only the first two letters count, so region and encoding make no difference:
        // "es_MX.UTF-8" and "es" both give Spanish.
        if (locale.startsWith("es"))
            return karvo::LanguageDispatcher::Spanish;
        if (locale.startsWith("en"))
            return karvo::LanguageDispatcher::English;
        // A variable that is set but names another language still settles the matter, and the
        // weaker ones are not asked. With LC_ALL=C and LANG=es_ES.UTF-8 the loop stops at LC_ALL
        // and the result is Portuguese, not Spanish.
        break;
    }
    // Reached for locales such as "pt_BR" or "C", for languages the table does not have, and when
    // none of the three variables has a value.
    return karvo::LanguageDispatcher::Portuguese;
}

// Installs its own dispatcher for as long as the object lives. The number is kept as given and
// language() returns it without asking the dispatcher; it is not checked here, so the caller
// passes 1, 2 or 3, as hostLanguage() does.
HostLanguage::HostLanguage(int language) : m_language(language)
{
    // The language is set first, so that the dispatcher already has it when it becomes current and
    // no one can read a session language that was not chosen.
    m_dispatcher.setActiveLanguage(language);
    // What is registered is the address of a member, so the object must stay where it is while it
    // is current; that is one reason why copying is deleted.
    karvo::LanguageDispatcher::setCurrent(&m_dispatcher);
}

// This body runs before the members are destroyed, so the registration is withdrawn while the
// dispatcher still exists and current() is not left pointing at a dead object.
HostLanguage::~HostLanguage()
{
    // If another dispatcher has become current in the meantime, it is left alone. Otherwise the
    // current one becomes null: the dispatcher that was current before this object was built is
    // not put back.
    if (karvo::LanguageDispatcher::current() == &m_dispatcher)
        karvo::LanguageDispatcher::setCurrent(nullptr);
}

} // namespace karvo::hostapp
