#pragma once

#include <QDialog>

class QCloseEvent;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;

namespace Ui {

class ChangePasswordDlg
{
public:
    QVBoxLayout *vboxLayout;
    QLabel *mainLabel;
    QGridLayout *gridLayout;
    QFrame *frame3;
    QHBoxLayout *hboxLayout;
    QHBoxLayout *hboxLayout1;
    QGridLayout *gridLayout1;
    QLabel *textLabel1_2;
    QLineEdit *oldPassword;
    QLabel *passwordLabel;
    QLineEdit *newPassword;
    QLabel *passwordLabel_2;
    QLineEdit *confirmPassword;
    QSpacerItem *spacer1;
    QVBoxLayout *vboxLayout1;
    QPushButton *loginButton;
    QSpacerItem *spacer2;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

} // namespace Ui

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
