#pragma once
// What the engine knows of a database's schema: its schemas, tables and
// views, stored routines and (asked as needed) the declared types of a
// table's columns. Each runtime fills one per session (addCatalogueTable,
// addCatalogueRoutine) from its own system tables; the front end, the
// rewrites and the writers only read it.

#include "platform/db/engine/frontend/sqlast.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>

#include <functional>

namespace karvo::sql::detail {

struct Routine {
    QString name;
    bool isFunction = true;
    QStringList params;
    QString body;
    ExprP parsedBody; // functions: the body, parsed once
};

// Columns of a table or view in table order: upper-case name and declared
// type as written (a view's column has its base column's type, or none).
using ColumnList = QList<QPair<QString, QString>>;

struct Catalogue {
    QSet<QString> schemas;                 // upper-case
    QSet<QString> tables;                  // upper-case names of tables and views
    QHash<QString, QStringList> bySuffix;  // OBJECT -> SCHEMA.OBJECT names
    QHash<QString, Routine> routines;      // by upper-case full name

    // Reads the columns of a table by its database name (the engine asks the
    // database). Each table is read once per catalogue: the catalogue is
    // rebuilt whenever the schema changes, so the answers stay true for as
    // long as the translations made with them are cached.
    std::function<ColumnList(const QString &table)> readColumns;
    ColumnList columnsOf(const QString &table) const // implicitly shared: cheap
    {
        auto it = columnCache.constFind(table);
        if (it == columnCache.constEnd())
            it = columnCache.insert(table, readColumns ? readColumns(table) : ColumnList());
        return it.value();
    }
    mutable QHash<QString, ColumnList> columnCache;

    // The upper-case name of the column that holds a table's row id: its
    // whole primary key, one column whose values are unique whole numbers
    // (SQLite's INTEGER PRIMARY KEY of an ordinary table). Empty for a view,
    // any other key, no key, or a database that does not tell. Read once per
    // table, like the columns.
    std::function<QString(const QString &table)> readRowIdColumn;
    QString rowIdColumnOf(const QString &table) const
    {
        auto it = rowIdCache.constFind(table);
        if (it == rowIdCache.constEnd())
            it = rowIdCache.insert(table, readRowIdColumn ? readRowIdColumn(table) : QString());
        return it.value();
    }
    mutable QHash<QString, QString> rowIdCache;
};

// Catalogue entries, read alike from either database.
void addCatalogueTable(Catalogue &cat, const QString &name);
void addCatalogueRoutine(Catalogue &cat, const QString &name, const QString &kind, const QString &params,
                         const QString &body);

// The database name of a table or view as the statement names it: OBJECT
// alone is SCHEMA.OBJECT when exactly one schema has it (and no table is
// named OBJECT itself); `objectName` gets the name's last part.
QString resolvedTable(const Catalogue &cat, const Name &n, QString *objectName = nullptr);

// What a column's declared type means for Oracle's implicit conversions.
enum class ColumnKind { Other, Number, Date };

ColumnKind kindOfDeclaredType(const QString &type);

} // namespace karvo::sql::detail
