#pragma once

#include "dbobject.h"
#include "ui_aboutdlg.h"

#include <QDialog>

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
