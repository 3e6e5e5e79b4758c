#pragma once

// The parts a call window is composed of. Each call window (normal, edit,
// continuous, broadcast, the timed-call editor) holds the parts it shows and
// keeps only its own rules; what they share is here once:
// - TypedField: an editable combo box whose text is what the user typed,
//   kept as text and as Shift-JIS bytes, a refused character told and taken
//   back, its list the history of numbers or messages;
// - recordHistory: what a call does with the texts it sends: push them onto
//   their history, save it, refill the fields' lists;
// - ReverseBox: the "reverse" check box that comes and goes with the
//   message, keeping its place in the layout, unchecked while hidden;
// - PreviewPanel: the code, its status and its number of transmissions,
//   shown from one callinput::Preview;
// - PhraseAdder: the fixed-phrase box of a pager type and its "<追加";
// - CallDialog: "閉じる", Esc and the frame's close box, which hang up a
//   call in progress first, and the run of a call that may close the window.

#include "widgets/callinput.h"
#include "widgets/callrunner.h"

#include <QByteArray>
#include <QDialog>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <initializer_list>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
struct Settings;
struct Tables;

// Combo boxes that take a number, a message or a name: at least width wide,
// however short their items.
void setInputWidth(std::initializer_list<QComboBox*> combos, int width);

class TypedField : public QObject {
    Q_OBJECT
public:
    // Sets combo up to keep the typed text (callinput::keepTypedText).
    explicit TypedField(QComboBox* combo, QObject* parent = nullptr);

    QComboBox* combo() const { return m_combo; }
    // The text as last accepted, and its Shift-JIS bytes: what is sent.
    const QString& text() const { return m_text; }
    const QByteArray& bytes() const { return m_bytes; }
    bool isEmpty() const { return m_bytes.isEmpty(); }

    // The program's own text (a look-up, a stored entry, "" to empty the
    // field), set without edited().
    void setBytes(const QByteArray& bytes);
    void append(const QByteArray& bytes) { setBytes(m_bytes + bytes); }
    // The list filled from history; the text stays as it is.
    void showHistory(const std::array<QByteArray, 10>& history);
    // While taking() answers false the user's edits are passed over: the
    // window is filling itself. No test means every edit is taken.
    void setTaking(std::function<bool()> taking) { m_taking = std::move(taking); }

Q_SIGNALS:
    // The user changed the text and it was accepted.
    void edited();

private:
    void take(const QString& text);

    QComboBox* m_combo;
    QString m_text;
    QByteArray m_bytes;
    std::function<bool()> m_taking;
};

enum class History { Messages, Numbers };

// The texts of a call about to be sent: pushed in their order onto the
// history of settings, that history saved (a failure is told, but the page
// still goes out) and shown again in the lists of fields.
void recordHistory(Settings& settings, History history, const QList<QByteArray>& entries,
                   const QList<TypedField*>& fields);

class ReverseBox {
public:
    // The box keeps its place in the layout while it is hidden.
    explicit ReverseBox(QCheckBox* box);

    QCheckBox* box() const { return m_box; }
    // Hidden, the box is unchecked as well.
    void setShown(bool shown);
    bool isShown() const;
    bool isChecked() const;
    // The box as the runner reads it before each run.
    CallRunner::ReverseState state() const;

private:
    QCheckBox* m_box;
};

class PreviewPanel {
public:
    // sendCount and reverse may be null: a window that shows neither.
    PreviewPanel(QLabel* code, QLabel* status, QLabel* sendCount = nullptr, ReverseBox* reverse = nullptr);

    // The code panel in the fixed-pitch font, at least width wide, a long
    // code cut at its edge instead of stretching the fixed-size window.
    static void setUpCodePanel(QLabel* code, int width);
    // A count panel right-aligned, room for digits digits.
    static void setUpCountPanel(QLabel* count, int digits);

    QLabel* code() const { return m_code; }
    QLabel* status() const { return m_status; }
    bool hasCode() const;

    // Code, status and count emptied; the reverse box is left to the window.
    void clear();
    void clearCode();
    void showStatus(const QString& text, bool red);
    // The preview: its status in its colour and its count; the code panel
    // emptied when the message does not convert, kept when there is no
    // message or no pager type, and showing the code when it converts, the
    // reverse box then shown for a message of several pieces.
    void show(const callinput::Preview& preview);

private:
    QLabel* m_code;
    QLabel* m_status;
    QLabel* m_sendCount;
    ReverseBox* m_reverse;
};

class PhraseAdder : public QObject {
    Q_OBJECT
public:
    // Choosing a phrase enables add when followChoice is set.
    PhraseAdder(QComboBox* phrases, QPushButton* add, bool followChoice, QObject* parent = nullptr);

    QComboBox* phrases() const { return m_phrases; }
    QPushButton* addButton() const { return m_add; }
    // The phrases of the pager type at bellRow, the first chosen (none for
    // -1), quietly.
    void fill(const Tables& tables, qsizetype bellRow);
    void clear();
    bool hasChoice() const;
    // The chosen phrase's text, the one "<追加" appends.
    QByteArray chosen() const;
    void setAddEnabled(bool enabled);

Q_SIGNALS:
    void addClicked();

private:
    QComboBox* m_phrases;
    QPushButton* m_add;
};

class CallDialog : public QDialog {
    Q_OBJECT
public:
    explicit CallDialog(QWidget* parent = nullptr);

    // Esc and the frame's close box during a run end the call as "閉じる"
    // does, so no window is gone while its call goes on.
    void reject() override;

protected:
    // The last step of a call window's constructor: runner runs its calls;
    // "呼出し" runs call(); "閉じる" hangs up and closes; help opens the help
    // at helpContext; initialise() runs at each opening; updateCallButton()
    // runs as a call starts and ends (the engine's pauses keep the window
    // responsive, and a second "呼出し" meanwhile would be refused by the
    // runner: the button says so first); the window's size is fixed and it
    // is centred.
    void setUpCall(CallRunner* runner, QPushButton* callButton, QPushButton* closeButton, QPushButton* help,
                   int helpContext);
    // "閉じる": hangs up and closes; the window stays open when the hang-up
    // cannot be written.
    void hangUpAndClose();
    // One call, the reverse box read before each run; the window closes
    // after the send when the options say so.
    void runCall(const CallLists& lists, const ReverseBox& reverse);

private:
    // What each call window does itself.
    virtual void initialise() = 0;
    virtual void updateCallButton() = 0;
    virtual void call() = 0;

    CallRunner* m_runner = nullptr;
};
