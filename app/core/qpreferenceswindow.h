#pragma once

#include "ui_qpreferenceswindow.h"

#include <QWidget>

// The preferences window: every change is written at once.
class QPreferencesWindow : public QWidget
{
    Q_OBJECT
public:
    explicit QPreferencesWindow(QWidget *parent = nullptr);
    ~QPreferencesWindow() override;

    Ui_QPreferencesWindow *form() const { return ui; }

public slots:
    void on_startAtLoginCheckBox_clicked(bool checked);
    void on_reopenLastProjectCheckBox_clicked(bool checked);
    void on_acceptKeystrokeLineEdit_keystrokeEdited(QString keystroke);
    void on_cancelKeystrokeLineEdit_keystrokeEdited(QString keystroke);
    void on_moveUpKeystrokeLineEdit_keystrokeEdited(QString keystroke);
    void on_moveDownKeystrokeLineEdit_keystrokeEdited(QString keystroke);
    void on_showMenuBarIconCheckBox_clicked(bool checked);
    void on_dockIconButtonGroup_buttonClicked(int id);
    void on_checkForUpdatesCheckBox_clicked(bool checked);
    void on_runActionKeystrokeLineEdit_keystrokeEdited(QString keystroke);
    void on_runMacroKeystrokeLineEdit_keystrokeEdited(QString keystroke);
    void on_clearTrustedSourcesButton_clicked();
    void on_automaticallyFindTranslationsCheckBox_clicked(bool checked);
    void on_resetWarningsButton_clicked();
    void refreshResetWarningsButton();
    void refreshMIDIDevices();
    void on_midiDevicesComboBox_activated(int index);

protected:
    void showEvent(QShowEvent *event) override;
    // Escape and Ctrl+W close the window.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Says so where no tray host shows the icon; a host may come and go.
    void refreshSystemTrayNote();
    // As wide as the contents need and as high as they are there.
    void fitToContents();
    // Writes the keystroke under `key` unless one of `others` shows it.
    void pickKeystroke(QKeystrokeLineEdit *field, const QString &key, const QString &keystroke,
                       const QList<QKeystrokeLineEdit *> &others);
    void applyMacroEditorHotkeys();
    // Tells the user when a change did not reach the disk.
    void tellIfNotSaved(bool saved);

    Ui_QPreferencesWindow *ui;
};
