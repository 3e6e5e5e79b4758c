#pragma once

// The message settings window ("メッセージ設定").
//
// The stored messages (MessageTable) that the call windows offer: a list of
// their texts with the list editor's placeholder, arrows, add-or-update and
// delete. Each message may name the pager type it was written for; while the
// user types, the window shows the code the converter makes of the text for
// that pager type, with its length against the pager type's maximum, exactly
// as the call windows show it, and offers the pager type's fixed phrases for
// insertion. Each opening reloads MESSAGE.ZDF; OK writes it, Cancel (the
// button, Esc or the close box) reloads it. The pager types and their tables
// are only read, from memory.

#include "widgets/listeditor.h"

#include <QByteArray>
#include <QDialog>

#include <memory>

class QComboBox;
class QListWidget;

namespace Ui {
class TfrmSetMessage;
}

class WindowHost;
struct AppState;

class TfrmSetMessage : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetMessage(WindowHost& host, QWidget* parent = nullptr);
    ~TfrmSetMessage() override;

    // Cancel: reloads MESSAGE.ZDF, then closes.
    void reject() override;

private:
    // The form's numbered controls by what they are (the object names stay).
    QListWidget* messageList() const;
    QComboBox* pagerTypeBox() const;
    QComboBox* phraseBox() const;

    void initialiseForOpening();
    bool reloadTable(const QString& whenUnreadable);
    void saveAndClose();

    void selectMessage(int line);
    void showRow(int i);
    void messageEdited();
    void bellChosen();
    void phraseChosen();
    void insertPhrase();
    void showPreview();
    void clearPreview();
    void addOrUpdateMessage();
    void deleteMessage();
    void moveMessage(int by);
    // The BellTable row the chosen pager type stands for (the first of its
    // name), or -1.
    qsizetype chosenBellRow() const;
    void fillPhrasesFor(qsizetype bellRow);

    std::unique_ptr<Ui::TfrmSetMessage> m_ui;
    AppState& m_state;
    std::unique_ptr<ListEditor> m_messages;
    bool m_guard = true;
    bool m_unreadable = false;
};
