#pragma once

#include "dbobject.h"

#include <QDialog>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;

namespace Ui {

class AboutDlg
{
public:
    QVBoxLayout *verticalLayout;
    QGridLayout *gridLayout;
    QLabel *theProduct;
    QSpacerItem *spacer1;
    QLabel *theIcon;
    QSpacerItem *spacer2;
    QSpacerItem *spacer3;
    QLabel *theCopyright;
    QLabel *theVersionA;
    QLabel *theVersionB;
    QSpacerItem *spacer4;
    QLabel *label;
    QHBoxLayout *hboxLayout;
    QSpacerItem *spacer5;
    QPushButton *buttonOk;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

} // namespace Ui

// The about box: the program's own information, and the server's version,
// fetched before the box shows.
class AboutDlg : public QDialog, public Ui::AboutDlg, public DBObject
{
    Q_OBJECT

public:
    AboutDlg(QWidget *parent, const std::vector<QString> &args);

    bool ArgsForFetchMore(std::vector<QString> &anArgs) const override;
    void FetchResult(const std::vector<QString> &anArgs, const KVFParsedArgs &aReply) override;
    QString GetObjectName() const override;

public slots:
    virtual void languageChange();

private:
    std::vector<QString> theArgs;
};
