#include "hosttexts.h"

#include "platform/app/language.h"

#include <cstring>

namespace karvo::hostapp {

namespace {

struct HostText {
    const char *portuguese;
    const char *spanish;
    const char *english;
};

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
};

} // namespace

QString hostText(const char *portuguese, int language)
{
    for (const HostText &t : kTexts)
        if (std::strcmp(t.portuguese, portuguese) == 0)
            return karvo::textIn(language, t.portuguese, t.spanish, t.english);
    return QString::fromUtf8(portuguese);
}

QString hostText(const char *portuguese) { return hostText(portuguese, karvo::sessionLanguage()); }

} // namespace karvo::hostapp
