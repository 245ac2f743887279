#pragma once

#include "ui_qtdesktopiconeditdialog.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QStringList>

class NWMenu;
class QAbstractButton;
class QtMenuWindowDesktopIcon;

// Sets up a menu's desktop icon. Colour, label, size, image, position,
// display, offsets and the remembered place are written to the live menu at
// once; the rest is only collected for the menu editor to read back. A menu
// that goes while the dialog shows ends it as cancelled.
class QtDesktopIconEditDialog : public QDialog
{
    Q_OBJECT
public:
    QtDesktopIconEditDialog(NWMenu *menu, QtMenuWindowDesktopIcon *desktopIcon, QWidget *parent = nullptr);
    ~QtDesktopIconEditDialog() override;

    QColor selectedColor() const;
    int selectedSize() const;
    QString selectedLabel() const;
    QString selectedIconPath() const;
    int selectedShowBehavior() const;
    int selectedPosition() const;
    int selectedDisplay() const;
    int selectedOffsetX() const;
    int selectedOffsetY() const;
    QString selectedApplication() const;
    QString selectedApplicationIdentifier() const;
    bool selectedRunMacroBeforeShowingMenu() const;
    QStringList selectedMacroPath() const;
    bool selectedRememberPosition() const;

    Ui_QtDesktopIconEditDialog *form() const { return ui; }
    // Runs the image browser; tests replace it.
    static std::function<int(QDialog *)> &imageBrowserRunner();

public slots:
    void on_colorButton_colorChanged();
    void on_labelLineEdit_textChanged(QString text);
    void on_sizeSpinBox_valueChanged(int value);
    void on_positionComboBox_activated(int index);
    void on_positionDisplayLocationButtonGroup_buttonClicked(QAbstractButton *button);
    void on_positionDisplayComboBox_activated(int index);
    void on_offsetXLineEdit_textChanged(QString text);
    void on_offsetYLineEdit_textChanged(QString text);
    void on_positionButton_clicked(bool checked);
    void onDesktopIconRepositioned(QPoint offset);
    void on_applicationCheckBox_clicked();
    void on_browseButton_clicked();
    void on_applicationLineEdit_textChanged(QString text);
    void on_iconButton_clicked();
    void on_runMacroCheckBox_clicked();
    void onMacroPicked(QAction *action);
    void on_rememberLocationIfMovedCheckBox_clicked(bool checked);
    void on_resetRememberedLocationButton_clicked();
    void refreshResetLastLocationButtonEnabled();

protected:
    void done(int result) override;

private:
    void setUIElementValuesFromMenu(NWMenu *menu);
    void refreshEnabled();
    void updateIconButtonColor();
    void updateApplicationLineEditColor();
    void updateMacroButton();
    // Lists the macros as they are now, the menu's own project's among them.
    void fillMacroMenu();
    void beginRepositioning();
    void endRepositioning();
    bool onDisplay() const;

    // Both go with their project, which may close while the dialog shows.
    QPointer<NWMenu> menu;
    QPointer<QtMenuWindowDesktopIcon> desktopIcon;
    Ui_QtDesktopIconEditDialog *ui;
    QString applicationIdentifier;
    QString iconPath;
    QStringList macroPath;
};
