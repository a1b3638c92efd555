#pragma once
// Ordering a grid over a query by one of its columns, for statements written
// by hand (no markers): each click on a title rewrites the statement's text.
//
// The text T (the lines, each ended by a line break) is split at the first
// "where" and the first "order by" found in it (any case):
//   base   the text before "where" (or before "order by" when there is no
//          "where"; all of T when there is neither)
//   filter what follows "where " up to "order by" (or up to the end of T less
//          its final line break)
//   order  what follows "order by " up to the end of T less its final line break
// and rebuilt, as one entry, as
//   base [" where " filter-trimmed] [" order by " "COLUMN" direction]
// The direction is " DESC /* ORDER DESC */" when T already holds
// ` order by "COLUMN" ASC /* ORDER ASC */`, otherwise " ASC /* ORDER ASC */";
// so clicks on one title alternate ascending and descending, and a click on
// another title starts ascending. When the order part is exactly "COLUMN" (the
// statement ends in order by "COLUMN"), no order is appended. Parameters keep
// their values.
//
// The split looks only for the words: a "where" inside a sub-select or inside
// a longer name splits there. When the new text does not open, the message
// "Erro no filtro!" is shown, the old text goes back and is opened again (the
// grid keeps its rows), and the action ends with a silent abort; a failure of
// that second opening propagates.

class QAbstractItemView;

// Orders the query behind `grid` (a karvo::QueryModel, possibly behind proxy
// models) by the field of the grid's column `column`, under the hourglass
// cursor. A grid that shows no query, or a column without a field, is left
// alone.
void SpliceGridOrder(QAbstractItemView *grid, int column);
