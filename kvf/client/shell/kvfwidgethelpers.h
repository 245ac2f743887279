#pragma once

// Helpers that the shell's windows and the host program's pages share:
// stacked pages, edit field styles, the wait cursor stack, timed edits, the
// text form of check boxes and the client's style constants. GUI thread only.

#include <QColor>
#include <QString>

class QAbstractSpinBox;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QWidget;

bool RaiseStackPageWith(QWidget *w);
// Raises the first widget of w's main window with that object name.
bool RaiseStackPageWith(QWidget *w, const QString &objectName);
// Whether every stacked widget above w shows the page that holds w.
bool IsWidgetOnActiveStackPage(QWidget *w);

void SetWriteable(QLineEdit *edit);
void SetReadonly(QLineEdit *edit);
void SetReadonly(QTextEdit *edit);
// Gives the edit a validator for the pattern (none for an empty one) and
// lets its main window colour it while its text is not acceptable.
void SetupLineEdit(QLineEdit *edit, const QString &pattern);

// A wait cursor on the application's override cursor stack.
class KVFWaitCursor
{
public:
    KVFWaitCursor();
    ~KVFWaitCursor();
    KVFWaitCursor(const KVFWaitCursor &) = delete;
    KVFWaitCursor &operator=(const KVFWaitCursor &) = delete;

    void Done();
    // Removes every wait cursor; answers how many there were.
    static int Pop();
    // Restores the wait state that Pop() answered.
    static void Push(int n);

    static int theStackCount;

private:
    bool theDone = false;
};

// The receiver's slot runs once per pause in the user's typing.
void KVFSetLineEditTimed(QLineEdit *edit, QWidget *receiver, const char *slot);
void KVFSetPlainTextEditTimed(QPlainTextEdit *edit, QWidget *receiver, const char *slot);
void KVFSetSpinBoxTimed(QAbstractSpinBox *box, QWidget *receiver, const char *slot);

// Check boxes stored as text: "1" or "y" checked; three-state "0" unchecked,
// "" partially checked, anything else checked.
void KVF2StateCheckboxSet(const QString &value, QCheckBox *box);
void KVF3StateCheckboxSet(const QString &value, QCheckBox *box);
QString KVF3StateCheckboxGet(QCheckBox *box);

QString KVF3StateCheckboxStyle();
QString KVF3StateTableStyle();
QString KVF2StateCheckboxStyle();

QString RGBString(QColor &colour);

// Style constants of the client's windows.
namespace KVFStyle {
extern const QColor theLightGrey;
extern const QColor theWhite;
extern const QColor theNavy;
extern const QColor theLightBlue;
extern const QColor theTeal;
extern const QColor theTomato;
extern const QString theReadOnlyBackground;
extern const QString theListViewStyle;
extern const QString theTreeWidgetStyle;
extern const QString theTableWidgetStyle;
} // namespace KVFStyle
