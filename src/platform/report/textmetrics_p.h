#pragma once
// Text measurement at a fixed reference resolution, so that layouts measure
// the same on every machine and every output device.

#include "page.h"

#include <QStringList>

namespace karvo::report::metrics {

double textWidth(const FontSpec &font, const QString &text);   // mm
double lineHeight(const FontSpec &font);                        // mm
// Breaks `text` into lines no wider than `widthMm` (words longer than the
// width are broken); '\n' starts a new line.
QStringList wrap(const FontSpec &font, const QString &text, double widthMm);

} // namespace karvo::report::metrics
