#pragma once

// Turns the digits a pager would receive back into the text it would show,
// with the data files of a ZELQA data directory: the reverse of the message
// converter, for the virtual modem's display.
//
// The message dial of a call is [*,][password,][1,]code,end: the optional
// prefixes of the pager type, the converted code, then its end characters.
// Each pager type of BELL.ZDF is tried in order; one fits when its prefixes
// and end characters are there and its code reads through its own tables
// (fixed phrases after BellStartConst, characters of the conversion table,
// BellStartFree skipped). The first type that reads the code wholly wins;
// otherwise the one that left the fewest digits unread, shown as "?".
// Where codes of different length fit, the longest is taken.

#include "store/tables.h"

#include <QByteArray>
#include <QString>

class PagerDecoder {
public:
    struct Decoded {
        bool matched = false;
        QByteArray bellName; // Shift-JIS
        QByteArray text;     // Shift-JIS, "?" for digits nothing explains
        QByteArray password; // the Next Service password found in the dial, to hide it
    };

    // Loads BELL.ZDF, Convert.ZDF and Fixed.ZDF from dir; the error says
    // what could not be read.
    QString load(const QString& dir);

    Decoded decode(const QByteArray& messageDial) const;

private:
    Tables m_tables;
};
