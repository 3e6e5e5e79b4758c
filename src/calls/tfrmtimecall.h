#pragma once

// The timed-call editor ("時刻呼出し"): the saved timed-call lists, one at a
// time in the program's TimeCallList, their entries (send date and time,
// time lag, recipient, message, reverse flag) added, changed, moved and
// deleted, the list saved under its name, and "呼出し待機" handing a copy of
// it to the waiting window.
//
// Only what the user does counts as a change that enables "< 追加(更新)":
// the edits' textEdited and the boxes' activated signals, never what the
// program writes while it loads a row. Entry rows are six fixed-width
// columns counted in bytes, so they line up under the header in the
// fixed-pitch font. The lists, their files and the entries' checks are
// TimeCallLists' (store/timecalllists.h): the window turns what it refuses
// into its boxes.

#include "calls/referencecaller.h"
#include "calls/tfrmwaittimecall.h"
#include "store/timecalllists.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TfrmTimeCall;
}

class QComboBox;
class QLineEdit;
class QPushButton;
class QMenu;
class QTimer;
class TransmitEngine;
class WallClock;
class WindowHost;
struct AppState;

class TfrmTimeCall : public QDialog, public ReferenceMessageCaller, public WaitingEditor {
    Q_OBJECT
public:
    // clock: nullptr for the system's.
    TfrmTimeCall(WindowHost& host, WallClock* clock = nullptr, QWidget* parent = nullptr);
    ~TfrmTimeCall() override;

    void takeReferenceMessage(const QByteArray& text, bool byDoubleClick) override;
    void showAfterWaiting() override;
    void closeAfterWaiting() override;

    // The row text of entry i of the list in memory.
    QByteArray entryRow(qsizetype i) const;

    QMenu* dateMenu() const { return m_dateMenu; }
    QMenu* timeMenu() const { return m_timeMenu; }

private:
    struct Form;

    void initialise();
    void resetEditArea();
    void clearEditFields();
    void setEditEnabled(bool enabled);
    void fillListNames();
    void chooseList(int k);
    void loadRow(int r);
    void setArrows(int r);
    void userChange();
    void recipientChosen();
    void showRecipient(qsizetype userRow);
    void phraseChosen();
    void addPhrase();
    void messageEdited();
    void preview();
    void lookUpMessage();
    void setDate(int daysAhead);
    void setTime(int minutesAhead);
    TimeCallLists::Entry editedEntry() const;
    void addOrUpdate();
    void move(int by);
    void deleteEntry();
    void save();
    void saveNew();
    void deleteList();
    bool removeList(int k);
    void startWaiting();
    void showClock();
    int entryCount() const;
    qsizetype chosenUserRow() const;

    std::unique_ptr<Ui::TfrmTimeCall> m_ui;
    WindowHost& m_host;
    AppState& m_state;
    TimeCallLists m_lists;
    std::unique_ptr<WallClock> m_ownClock;
    WallClock* m_clock;
    QMenu* m_dateMenu = nullptr;
    QMenu* m_timeMenu = nullptr;
    QTimer* m_clockTimer = nullptr;
    std::unique_ptr<Form> m_form;
    // The program is writing into the edit area: not a user change.
    bool m_loading = false;
    // The next showing is the return from waiting: keep everything.
    bool m_returning = false;
    // The chosen list was loaded from its file ("呼出し待機" may arm it).
    bool m_loaded = false;
};
