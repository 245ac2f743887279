#pragma once

#include "kvfexport.h"
#include "ui_msgbox.h"

#include <QDialog>
#include <QPixmap>
#include <QString>

// Switches for automated tests of a host program: with msgboxtestmode set,
// every box accepts itself 500 ms after it is made; msgboxtesttext holds the
// text of the latest warning.
extern KVF_EXPORT bool msgboxtestmode;
extern KVF_EXPORT QString msgboxtesttext;

// The framework's modal message box. Each entry point builds a box, runs it
// and destroys it; texts always show as plain text.
class MsgBox : public QDialog, public Ui::MsgBox
{
    Q_OBJECT

public:
    enum Kind { eInfo, eWarning, eOkCancel, eYesNo, eYESno };

    explicit MsgBox(QWidget *parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    ~MsgBox() override;

    static void info(QWidget *parent, const QString &text, const QString &techInfo, unsigned long techCode);
    static void warning(QWidget *parent, const QString &text, const QString &techInfo, unsigned long techCode);
    static bool okCANCEL(QWidget *parent, const QString &text);
    static bool yesNO(QWidget *parent, const QString &text, const QPixmap &icon = QPixmap());
    static bool YESno(QWidget *parent, const QString &text);

    Kind kind() const { return theKind; }
    // The text of the technical details box.
    QString TechnicalText() const;

    QString theTechInfo;
    qint32 theTechCode = 0;

    // Lets a test stand in for the user: called with every box just before
    // it runs. Programs leave it null.
    static void (*theResponder)(MsgBox *box);

public slots:
    virtual void OnOK();
    virtual void OnInfo();
    virtual void languageChange();

protected:
    virtual void init() {}

private:
    static bool _Run(QWidget *parent, Kind kind, const QString &text, const QString &techInfo,
                     unsigned long techCode, const QPixmap &icon);

    Kind theKind = eInfo;
};
