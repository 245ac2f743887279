#pragma once

#include "ui_changepassworddlg.h"

#include <QDialog>

class QCloseEvent;

// Lets the logged-in user replace the password; a successful reply to the
// change it sends closes it with acceptance.
class ChangePasswordDlg : public QDialog, public Ui::ChangePasswordDlg
{
    Q_OBJECT

public:
    explicit ChangePasswordDlg(QWidget *parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    ~ChangePasswordDlg() override;

    virtual void init();
    virtual void destroy();
    virtual void _accept();

    // What the client sends for a password: the SHA-1 of the login name,
    // the client salt and the password in Latin-1, as lower-case hex.
    static QString PasswordDigest(const QString &aLoginName, const QString &aPassword);

public slots:
    virtual void OnChange();
    virtual void OnLogin();
    virtual void languageChange();

protected:
    void closeEvent(QCloseEvent *event) override;
};
