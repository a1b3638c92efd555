// The numeric edit: keys typed into it (the key filter) and texts put into it
// (the text parser behind Value), in any order, with any number of decimals.
//
// Each input byte is one step: its low 3 bits choose what happens, the next
// bytes give its argument.

#include "frame/numedit/numedit.h"

#include <QApplication>
#include <QKeyEvent>

#include <cstdint>
#include <cstring>

namespace {

QApplication &application()
{
    static int argc = 1;
    static char name[] = "fuzz_numedit";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Keys a user could press in the edit, control keys included.
const char16_t kKeys[] = u"0123456789.,-+ eE\b\r\x1b\x03\x16\x18\x01\x7f" u"x\u00a0\u0660\u00b2";

void press(TNumEdit &edit, char16_t ch, Qt::Key key = Qt::Key_unknown)
{
    const QString text = ch ? QString(QChar(ch)) : QString();
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&edit, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&edit, &up);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    TNumEdit edit;
    size_t i = 0;
    auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
    while (i < size) {
        const uint8_t op = next();
        switch (op & 7) {
        case 0:
        case 1:
        case 2:
            press(edit, kKeys[next() % (sizeof kKeys / sizeof kKeys[0] - 1)]);
            break;
        case 3: {
            static const Qt::Key keys[] = {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left, Qt::Key_Right,
                                           Qt::Key_Home,      Qt::Key_End,    Qt::Key_Minus, Qt::Key_Period};
            press(edit, 0, keys[next() % 8]);
            break;
        }
        case 4:
            edit.setDecimals(int(next() % 24) - 2);
            break;
        case 5: {
            const size_t n = next() % 24;
            QByteArray text;
            for (size_t k = 0; k < n && i < size; ++k)
                text += char(next());
            edit.setText(QString::fromUtf8(text));
            edit.value();
            break;
        }
        case 6: {
            double v = 0;
            uint8_t bytes[sizeof v];
            for (uint8_t &b : bytes)
                b = next();
            std::memcpy(&v, bytes, sizeof v);
            edit.setValue(v);
            break;
        }
        case 7:
            edit.setCursorPosition(next() % 40);
            if (op & 8)
                edit.selectAll();
            edit.setShowSeparator(op & 16);
            break;
        }
        edit.value();
        edit.fixedText();
        edit.formattedText();
    }
    return 0;
}
