#pragma once

#include <QWidget>

class QKeystrokeLineEdit;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The controls of the preferences window, by their object names.
struct Ui_QPreferencesWindow
{
    QGridLayout *gridLayout;
    QGroupBox *selectUIElementKeystrokesGroupBox;
    QGridLayout *gridLayout_2;
    QLabel *label, *label_2, *label_3, *label_7;
    QKeystrokeLineEdit *acceptKeystrokeLineEdit, *cancelKeystrokeLineEdit, *moveUpKeystrokeLineEdit,
        *moveDownKeystrokeLineEdit;
    QGroupBox *macroEditorKeystrokesGroupBox;
    QGridLayout *gridLayout_3;
    QLabel *label_5, *label_4;
    QKeystrokeLineEdit *runMacroKeystrokeLineEdit, *runActionKeystrokeLineEdit;
    QGroupBox *midiGroupBox;
    QGridLayout *gridLayout_5;
    QLabel *label_8;
    QComboBox *midiDevicesComboBox;
    QGroupBox *openingProjectsAndMacrosGroupBox;
    QGridLayout *gridLayout_4;
    QLabel *label_6;
    QPushButton *clearTrustedSourcesButton;
    QGroupBox *dockIconGroupBox;
    QGridLayout *gridLayout_6;
    QRadioButton *showDockIconForEditorsRadioButton, *showDockIconWhileRunningRadioButton;
    QWidget *widget;
    QLabel *label_9;
    QButtonGroup *dockIconButtonGroup;
    QCheckBox *automaticallyFindTranslationsCheckBox, *showMenuBarIconCheckBox, *startAtLoginCheckBox,
        *checkForUpdatesCheckBox, *reopenLastProjectCheckBox;
    QPushButton *resetWarningsButton;

    void setupUi(QWidget *window);
    void retranslateUi(QWidget *window);
};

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

private:
    // Writes the keystroke under `key` unless one of `others` shows it.
    void pickKeystroke(QKeystrokeLineEdit *field, const QString &key, const QString &keystroke,
                       const QList<QKeystrokeLineEdit *> &others);
    void applyMacroEditorHotkeys();

    Ui_QPreferencesWindow *ui;
};
