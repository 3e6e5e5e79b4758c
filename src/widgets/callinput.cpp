#include "widgets/callinput.h"

#include "convert/converter.h"
#include "widgets/messagebox.h"
#include "store/sjis.h"
#include "store/tables.h"
#include "widgets/dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QPalette>
#include <QSignalBlocker>
#include <QWidget>

namespace callinput {

Preview previewMessage(const Tables& tables, qsizetype bellRow, const QByteArray& message) {
    Preview p;
    if (message.isEmpty())
        return p;
    if (bellRow < 0 || bellRow >= tables.bell.rowCount()) {
        p.state = Preview::State::NoBell;
        p.status = QStringLiteral("ERROR");
        p.statusRed = true;
        return p;
    }
    const QByteArray bellId = tables.bell.BellId.at(bellRow);
    const Conversion conversion = ConvertMessageWithCount(tables, bellId, message);
    p.failure = conversion.failure;
    // A pager type whose BellKind names no method converts nothing and counts
    // nothing: "ERROR" says so, where a count would be a leftover of some
    // other conversion and an empty code would look like a quiet success.
    if (conversion.code == "ERROR" || !conversion.counted) {
        p.state = Preview::State::Error;
        p.status = QStringLiteral("ERROR");
        p.statusRed = true;
        return p;
    }
    p.state = Preview::State::Converted;
    p.code = conversion.code;
    p.status = QString::number(conversion.length) + QLatin1Char('/') +
               sjis::toUnicode(tables.bell.BellNumMax.at(bellRow));
    if (!p.code.isEmpty())
        p.sendCount = QString::number(p.code.count('/') + 1);
    p.pieces = p.code.contains('/');
    return p;
}

void showStatus(QLabel* label, const QString& text, bool red) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, red ? QColor(Qt::red) : QColor(Qt::black));
    label->setPalette(palette);
    setPanelValue(label, text);
}

void fillPhrases(QComboBox* combo, const Tables& tables, qsizetype bellRow) {
    const QSignalBlocker quiet(combo);
    combo->clear();
    if (bellRow < 0 || bellRow >= tables.bell.rowCount())
        return;
    const qsizetype fixRow = FindFixRow(tables.fix, tables.bell.BellFix.view(bellRow));
    if (fixRow < 0)
        return;
    const ColumnList& codes = tables.fix.FixOrg.at(fixRow);
    const ColumnList& phrases = tables.fix.FixDst.at(fixRow);
    // Stops at the shorter of the two columns, so a code without a phrase, or a phrase without a
    // code, gets no item.
    for (qsizetype k = 0; k < codes.count() && k < phrases.count(); ++k) {
        combo->addItem(QLatin1Char('[') + sjis::toUnicode(codes.at(k)) + QStringLiteral("] ") +
                       sjis::toUnicode(phrases.at(k)));
        combo->setItemData(combo->count() - 1, phrases.at(k), kBytesRole);
    }
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

QByteArray chosenPhrase(const QComboBox* combo) {
    const int index = combo->currentIndex();
    return index < 0 ? QByteArray() : combo->itemData(index, kBytesRole).toByteArray();
}

std::optional<QByteArray> takeTyped(const QString& text, const std::function<void()>& restore) {
    Result<QByteArray> bytes = typedText(text);
    if (!bytes) {
        // The field is put back before the warning is raised, so the refused text is already gone
        // when the message appears.
        restore();
        ShowMessage(BoxKind::Warning, bytes.error().message);
        return std::nullopt;
    }
    return bytes.value();
}

void keepTypedText(QComboBox* combo) {
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Qt gives an editable combo box a completer that fills in the rest of
    // the first entry starting like the text, ignoring case, and takes an
    // entry equal but for case on Enter or on leaving the field: a number or
    // message the user never typed would be dialled or sent. Its list form
    // is no better: a click outside the list only closes it, so what the user
    // types next, meant for the field clicked, goes on into this one.
    combo->setCompleter(nullptr);
}

void setComboText(QComboBox* combo, const QString& text) {
    const QSignalBlocker quiet(combo);
    combo->setEditText(text);
}

void keepPlaceWhenHidden(QWidget* widget) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

} // namespace callinput
