#pragma once

#include <QMainWindow>

class QLabel;
class QPushButton;
class QTextEdit;

// The About window: logo, tagline, version and the product's web address.
class QtAboutWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit QtAboutWindow(QWidget *parent = nullptr);

    // The address the window shows and opens.
    static QString productWebAddress();

    QLabel *versionLabel() const { return version; }
    QPushButton *okButton() const { return ok; }

private:
    QLabel *version;
    QPushButton *ok;
};

// The release notes of every version, newest first.
class QtChangeHistoryWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit QtChangeHistoryWindow(QWidget *parent = nullptr);

    QTextEdit *textEdit() const { return text; }

private:
    QTextEdit *text;
};
