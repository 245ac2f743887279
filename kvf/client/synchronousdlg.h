#pragma once

#include "synchronousobj.h"
#include "ui_synchronousdlg.h"

#include <QDialog>

// A synchronous call for the primary thread of a windowed program: while
// Exec() waits, the event loop keeps turning; shown, it is a small frameless
// window with a busy bar and a button that cancels the call.
class SynchronousDlg : public QDialog, public SynchronousObj
{
    Q_OBJECT

public:
    SynchronousDlg(const QString &aServer, QObject *anOwner);
    ~SynchronousDlg() override;

    // The dialog never runs a modal loop of its own.
    int exec() override;
    // Stores the outcome, then closes the dialog by it.
    virtual void Epilog(const KVFError &anError, const KVFParsedArgs &aResult);

public slots:
    virtual void OnCommand();
    virtual void OnCancel();
    virtual void languageChange();

protected:
    QWidget *Dialog() override { return this; }

private:
    Ui::SynchronousDlg theUi;
};
