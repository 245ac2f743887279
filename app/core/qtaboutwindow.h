#pragma once

#include <QMainWindow>

#include <memory>

class QLabel;
class QPushButton;
class QTextEdit;
class Ui_QtAboutWindow;
class Ui_QtChangeHistoryWindow;

// The About window: logo, tagline, version and the product's web address.
class QtAboutWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit QtAboutWindow(QWidget *parent = nullptr);
    ~QtAboutWindow() override;

    // The address the window shows and opens.
    static QString productWebAddress();

    QLabel *versionLabel() const;
    QPushButton *okButton() const;

private:
    std::unique_ptr<Ui_QtAboutWindow> ui;
};

// The release notes of every version, newest first.
class QtChangeHistoryWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit QtChangeHistoryWindow(QWidget *parent = nullptr);
    ~QtChangeHistoryWindow() override;

    QTextEdit *textEdit() const;

private:
    std::unique_ptr<Ui_QtChangeHistoryWindow> ui;
};
