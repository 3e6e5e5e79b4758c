/*
 * Keeps one current caller for each kind of look-up in a plain global, and wires the form the
 * look-up dialogs share. A scope object swaps the global when built and puts the former value back
 * when destroyed, so scopes must end in the reverse order of their start. The globals have no
 * lock: use them from one thread.
 */
#include "calls/referencecaller.h"

#include "widgets/dialogs.h"
#include "widgets/windowbasics.h"

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

ReferenceTelCaller* g_telCaller = nullptr;
ReferenceMessageCaller* g_messageCaller = nullptr;

// The argument's type picks the global by overload and its value is never read, which is why the
// destructor can pass a typed null.
ReferenceTelCaller*& slot(ReferenceTelCaller*) {
    return g_telCaller;
}
ReferenceMessageCaller*& slot(ReferenceMessageCaller*) {
    return g_messageCaller;
}

} // namespace

ReferenceTelCaller* referenceTelCaller() {
    return g_telCaller;
}

ReferenceMessageCaller* referenceMessageCaller() {
    return g_messageCaller;
}

template <class Caller>
ScopedReferenceCaller<Caller>::ScopedReferenceCaller(Caller* caller) : m_previous(slot(caller)) {
    slot(caller) = caller;
}

template <class Caller> ScopedReferenceCaller<Caller>::~ScopedReferenceCaller() {
    slot(static_cast<Caller*>(nullptr)) = m_previous;
}

// The template bodies are in this source file, so a further caller type needs its own slot
// overload and its instantiation here.
template class ScopedReferenceCaller<ReferenceTelCaller>;
template class ScopedReferenceCaller<ReferenceMessageCaller>;

void setUpLookUp(QDialog* dialog, const LookUpForm& form, int panelWidth,
                 const std::function<const ColumnList&()>& rows, const std::function<void()>& showChosen,
                 const std::function<void(bool byDoubleClick)>& take) {
    form.list->setFont(fixedPitchFont());
    for (QLabel* panel : form.panels)
        panel->setFixedWidth(panelWidth);
    QObject::connect(form.list, &QListWidget::itemSelectionChanged, dialog, showChosen);
    QObject::connect(form.list, &QListWidget::itemDoubleClicked, dialog, [take] { take(true); });
    QObject::connect(form.ok, &QPushButton::clicked, dialog, [take] { take(false); });
    QObject::connect(form.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Captured by value, because the parameters are gone by the time the dialog opens.
    onEachOpening(dialog, [form, rows] {
        for (QLabel* panel : form.panels)
            setPanelValue(panel, {});
        fillList(form.list, rows());
    });
    fixSizeAndCentre(dialog);
}
