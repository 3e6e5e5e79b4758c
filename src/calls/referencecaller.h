#pragma once

// How the look-up dialogs hand their choice to the window that opened them.
//
// A calling window implements ReferenceTelCaller or ReferenceMessageCaller
// and, for as long as it has the dialog open, is the current caller
// (ScopedReferenceCaller around WindowHost::openWindow). On OK the dialog
// gives the chosen row's data to that caller, which applies it to its own
// controls as its rules say: the dialogs never touch another window's
// controls, and a window added later (the continuous, broadcast and
// timed-call windows) only implements the interface. The caller applies the
// choice without running its own change handlers (choosing an item there is
// not a change by the user) and refreshes what it must itself.

#include <QByteArray>
#include <QList>

#include <functional>

class ColumnList;
class QDialog;
class QLabel;
class QListWidget;
class QPushButton;

// The user chosen in the pager-number look-up.
struct ReferenceUser {
    QByteArray tel;
    QByteArray name;
    QByteArray bellId;      // UserBell, may be empty
    qsizetype bellRow = -1; // FindBellRow of bellId: -1 when empty or naming no pager type
};

class ReferenceTelCaller {
public:
    virtual void takeReferenceUser(const ReferenceUser& user) = 0;

protected:
    ~ReferenceTelCaller() = default;
};

class ReferenceMessageCaller {
public:
    // byDoubleClick: taken by a double-click on the list instead of "OK"
    // (the broadcast call keeps its "<追加" then).
    virtual void takeReferenceMessage(const QByteArray& text, bool byDoubleClick) = 0;

protected:
    ~ReferenceMessageCaller() = default;
};

// The current callers; nullptr while no window has a look-up open.
ReferenceTelCaller* referenceTelCaller();
ReferenceMessageCaller* referenceMessageCaller();

// Makes caller the current one while it lives, and puts back the previous.
template <class Caller> class ScopedReferenceCaller {
public:
    explicit ScopedReferenceCaller(Caller* caller);
    ~ScopedReferenceCaller();
    ScopedReferenceCaller(const ScopedReferenceCaller&) = delete;
    ScopedReferenceCaller& operator=(const ScopedReferenceCaller&) = delete;

private:
    Caller* m_previous;
};

extern template class ScopedReferenceCaller<ReferenceTelCaller>;
extern template class ScopedReferenceCaller<ReferenceMessageCaller>;

// The two look-up dialogs' common form: a list of rows in the fixed-pitch
// font; panels that describe the chosen row, of a fixed width so that a long
// text is cut at their edge instead of stretching the fixed-size window.
struct LookUpForm {
    QListWidget* list = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QList<QLabel*> panels;
};

// Wires a look-up dialog: selecting a row (a click or an arrow key; a click
// makes the row current before it selects it, so only the selection counts)
// runs showChosen; a double-click or "OK" runs take, told which; "キャンセル"
// closes. At each opening the panels are emptied and the list is filled
// from rows(). Last in the dialog's constructor: the size is fixed then.
void setUpLookUp(QDialog* dialog, const LookUpForm& form, int panelWidth,
                 const std::function<const ColumnList&()>& rows, const std::function<void()>& showChosen,
                 const std::function<void(bool byDoubleClick)>& take);
