#include "qpreferenceswindow.h"

#include "apppreferences.h"
#include "columnresizer.h"
#include "coreapplicationmanager.h"
#include "platformstartup.h"
#include "midimanager.h"
#include "platform.h"
#include "qkeystrokelineedit.h"
#include "tooltiphtml.h"
#include "windowsetup.h"
#include "windowplacement.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>

namespace {

QLabel *rightAlignedLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QKeystrokeLineEdit *keystrokeField(const char *name, QWidget *parent)
{
    auto *field = new QKeystrokeLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setFocusPolicy(Qt::ClickFocus);
    return field;
}

QGroupBox *groupBox(const char *name, const char *layoutName, QGridLayout *&layout, QWidget *parent)
{
    auto *box = new QGroupBox(parent);
    box->setObjectName(QLatin1String(name));
    layout = new QGridLayout(box);
    layout->setObjectName(QLatin1String(layoutName));
    return box;
}

} // namespace

void Ui_QPreferencesWindow::setupUi(QWidget *window)
{
    window->setObjectName(QStringLiteral("QPreferencesWindow"));
    window->resize(432, 672);
    gridLayout = new QGridLayout(window);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    selectUIElementKeystrokesGroupBox =
        groupBox("selectUIElementKeystrokesGroupBox", "gridLayout_2", gridLayout_2, window);
    label = rightAlignedLabel("label", selectUIElementKeystrokesGroupBox);
    label_2 = rightAlignedLabel("label_2", selectUIElementKeystrokesGroupBox);
    label_3 = rightAlignedLabel("label_3", selectUIElementKeystrokesGroupBox);
    label_7 = rightAlignedLabel("label_7", selectUIElementKeystrokesGroupBox);
    acceptKeystrokeLineEdit = keystrokeField("acceptKeystrokeLineEdit", selectUIElementKeystrokesGroupBox);
    cancelKeystrokeLineEdit = keystrokeField("cancelKeystrokeLineEdit", selectUIElementKeystrokesGroupBox);
    moveUpKeystrokeLineEdit = keystrokeField("moveUpKeystrokeLineEdit", selectUIElementKeystrokesGroupBox);
    moveDownKeystrokeLineEdit = keystrokeField("moveDownKeystrokeLineEdit", selectUIElementKeystrokesGroupBox);
    const QList<QPair<QLabel *, QWidget *>> pickingRows = {{label, acceptKeystrokeLineEdit},
                                                           {label_2, cancelKeystrokeLineEdit},
                                                           {label_3, moveUpKeystrokeLineEdit},
                                                           {label_7, moveDownKeystrokeLineEdit}};
    for (int row = 0; row < pickingRows.size(); ++row) {
        gridLayout_2->addWidget(pickingRows.at(row).first, row, 0);
        gridLayout_2->addWidget(pickingRows.at(row).second, row, 1);
    }
    gridLayout->addWidget(selectUIElementKeystrokesGroupBox, 0, 0, 1, 3);

    macroEditorKeystrokesGroupBox = groupBox("macroEditorKeystrokesGroupBox", "gridLayout_3", gridLayout_3, window);
    label_5 = rightAlignedLabel("label_5", macroEditorKeystrokesGroupBox);
    label_4 = rightAlignedLabel("label_4", macroEditorKeystrokesGroupBox);
    runMacroKeystrokeLineEdit = keystrokeField("runMacroKeystrokeLineEdit", macroEditorKeystrokesGroupBox);
    runActionKeystrokeLineEdit = keystrokeField("runActionKeystrokeLineEdit", macroEditorKeystrokesGroupBox);
    gridLayout_3->addWidget(label_5, 0, 0);
    gridLayout_3->addWidget(runMacroKeystrokeLineEdit, 0, 1);
    gridLayout_3->addWidget(label_4, 1, 0);
    gridLayout_3->addWidget(runActionKeystrokeLineEdit, 1, 1);
    gridLayout->addWidget(macroEditorKeystrokesGroupBox, 1, 0, 1, 3);

    midiGroupBox = groupBox("midiGroupBox", "gridLayout_5", gridLayout_5, window);
    label_8 = rightAlignedLabel("label_8", midiGroupBox);
    midiDevicesComboBox = new QComboBox(midiGroupBox);
    midiDevicesComboBox->setObjectName(QStringLiteral("midiDevicesComboBox"));
    midiDevicesComboBox->setMaxVisibleItems(20);
    gridLayout_5->addWidget(label_8, 0, 0);
    gridLayout_5->addWidget(midiDevicesComboBox, 0, 1);
    gridLayout_5->setColumnStretch(1, 1);
    gridLayout->addWidget(midiGroupBox, 2, 0, 1, 3);

    openingProjectsAndMacrosGroupBox =
        groupBox("openingProjectsAndMacrosGroupBox", "gridLayout_4", gridLayout_4, window);
    label_6 = rightAlignedLabel("label_6", openingProjectsAndMacrosGroupBox);
    clearTrustedSourcesButton = new QPushButton(openingProjectsAndMacrosGroupBox);
    clearTrustedSourcesButton->setObjectName(QStringLiteral("clearTrustedSourcesButton"));
    clearTrustedSourcesButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    gridLayout_4->addWidget(label_6, 0, 0);
    gridLayout_4->addWidget(clearTrustedSourcesButton, 0, 1);
    gridLayout->addWidget(openingProjectsAndMacrosGroupBox, 4, 0, 1, 3);

    dockIconGroupBox = groupBox("dockIconGroupBox", "gridLayout_6", gridLayout_6, window);
    gridLayout_6->setHorizontalSpacing(0);
    gridLayout_6->setVerticalSpacing(4);
    showDockIconForEditorsRadioButton = new QRadioButton(dockIconGroupBox);
    showDockIconForEditorsRadioButton->setObjectName(QStringLiteral("showDockIconForEditorsRadioButton"));
    widget = new QWidget(dockIconGroupBox);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setFixedWidth(19);
    label_9 = new QLabel(dockIconGroupBox);
    label_9->setObjectName(QStringLiteral("label_9"));
    label_9->setWordWrap(true);
    QFont noteFont = label_9->font();
    noteFont.setPointSize(10);
    label_9->setFont(noteFont);
    QPalette notePalette = label_9->palette();
    notePalette.setColor(QPalette::Active, QPalette::WindowText, QColor(128, 128, 128));
    notePalette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(128, 128, 128));
    notePalette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0, 0, 0, 63));
    label_9->setPalette(notePalette);
    showDockIconWhileRunningRadioButton = new QRadioButton(dockIconGroupBox);
    showDockIconWhileRunningRadioButton->setObjectName(QStringLiteral("showDockIconWhileRunningRadioButton"));
    gridLayout_6->addWidget(showDockIconForEditorsRadioButton, 0, 0, 1, 2);
    gridLayout_6->addWidget(widget, 1, 0);
    gridLayout_6->addWidget(label_9, 1, 1);
    gridLayout_6->addItem(new QSpacerItem(0, 4, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0);
    gridLayout_6->addWidget(showDockIconWhileRunningRadioButton, 3, 0, 1, 2);
    gridLayout->addWidget(dockIconGroupBox, 5, 0, 1, 3);
    dockIconButtonGroup = new QButtonGroup(window);
    dockIconButtonGroup->setObjectName(QStringLiteral("dockIconButtonGroup"));
    dockIconButtonGroup->addButton(showDockIconForEditorsRadioButton);
    dockIconButtonGroup->addButton(showDockIconWhileRunningRadioButton);

    const QList<QPair<QCheckBox **, const char *>> checkBoxes = {
        {&automaticallyFindTranslationsCheckBox, "automaticallyFindTranslationsCheckBox"},
        {&showMenuBarIconCheckBox, "showMenuBarIconCheckBox"},
        {&startAtLoginCheckBox, "startAtLoginCheckBox"},
        {&checkForUpdatesCheckBox, "checkForUpdatesCheckBox"},
        {&reopenLastProjectCheckBox, "reopenLastProjectCheckBox"}};
    int row = 6;
    for (const auto &checkBox : checkBoxes) {
        *checkBox.first = new QCheckBox(window);
        (*checkBox.first)->setObjectName(QLatin1String(checkBox.second));
        gridLayout->addWidget(*checkBox.first, row++, 0, 1, 3);
    }
    gridLayout->addItem(new QSpacerItem(0, 8, QSizePolicy::Minimum, QSizePolicy::Expanding), 11, 0, 1, 3);
    resetWarningsButton = new QPushButton(window);
    resetWarningsButton->setObjectName(QStringLiteral("resetWarningsButton"));
    gridLayout->addWidget(resetWarningsButton, 12, 1);
    gridLayout->addItem(new QSpacerItem(1, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 12, 0);
    gridLayout->addItem(new QSpacerItem(1, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 12, 2);
    gridLayout->setColumnMinimumWidth(0, 1);
    gridLayout->setColumnMinimumWidth(2, 1);

    QWidget::setTabOrder(midiDevicesComboBox, clearTrustedSourcesButton);
    QWidget::setTabOrder(clearTrustedSourcesButton, showDockIconForEditorsRadioButton);
    QWidget::setTabOrder(showDockIconForEditorsRadioButton, showDockIconWhileRunningRadioButton);
    QWidget::setTabOrder(showDockIconWhileRunningRadioButton, automaticallyFindTranslationsCheckBox);
    QWidget::setTabOrder(automaticallyFindTranslationsCheckBox, showMenuBarIconCheckBox);
    QWidget::setTabOrder(showMenuBarIconCheckBox, startAtLoginCheckBox);
    QWidget::setTabOrder(startAtLoginCheckBox, checkForUpdatesCheckBox);
    QWidget::setTabOrder(checkForUpdatesCheckBox, reopenLastProjectCheckBox);
    QWidget::setTabOrder(reopenLastProjectCheckBox, resetWarningsButton);

    retranslateUi(window);
    QMetaObject::connectSlotsByName(window);
}

void Ui_QPreferencesWindow::retranslateUi(QWidget *window)
{
    const auto tr = [](const char *text) { return QPreferencesWindow::tr(text); };
    window->setWindowTitle(tr("Quintaro Preferences"));
    selectUIElementKeystrokesGroupBox->setTitle(tr("Keystrokes when selecting UI elements or screen positions:"));
    label->setText(tr("Accept:"));
    label_2->setText(tr("Cancel:"));
    label_3->setText(tr("Move to parent element:"));
    label_7->setText(tr("Move to child element:"));
    macroEditorKeystrokesGroupBox->setTitle(tr("System-wide hotkeys for Macro Editor functions"));
    label_5->setText(tr("Run Selected Macro:"));
    label_4->setText(tr("Run Selected Action:"));
    midiGroupBox->setTitle(tr("MIDI"));
    label_8->setText(tr("Default MIDI device:"));
    openingProjectsAndMacrosGroupBox->setTitle(tr("Opening projects and macros"));
    label_6->setText(tr("Trusted sources:"));
    clearTrustedSourcesButton->setText(tr("Clear list of trusted sources"));
    dockIconGroupBox->setTitle(tr("Panel Icon (Requires restarting the application to take effect)"));
    showDockIconForEditorsRadioButton->setText(tr("Show the panel icon while editor windows are open"));
    label_9->setText(tr("The panel icon will also be shown if there are unsaved changes in a project"));
    showDockIconWhileRunningRadioButton->setText(tr("Always show the panel icon"));
    automaticallyFindTranslationsCheckBox->setText(tr("Automatically find translations for UI element text"));
    showMenuBarIconCheckBox->setText(tr("Show icon in the system tray"));
    startAtLoginCheckBox->setText(tr("Start Quintaro at login"));
    checkForUpdatesCheckBox->setText(tr("Check for updates automatically"));
    reopenLastProjectCheckBox->setText(tr("Re-open last opened projects at launch"));
    resetWarningsButton->setText(tr("Reset All Warning Alerts"));

    acceptKeystrokeLineEdit->setToolTip(toolTipHtml(tr(
        "When the Macro Editor is in the mode for selecting a UI element, defines what keystroke will confirm the "
        "selection and exit that mode.")));
    cancelKeystrokeLineEdit->setToolTip(toolTipHtml(tr(
        "When the Macro Editor is in the mode for selecting a UI element, defines what keystroke will cancel the "
        "selection and exit that mode without any changes.")));
    moveUpKeystrokeLineEdit->setToolTip(toolTipHtml(tr(
        "When the Macro Editor is in the mode for selecting a UI element, defines what keystroke will move the "
        "selection one UI element towards the root of the hierarchy, from the currently selected element to its "
        "parent. Moving the mouse cursor to a different UI element will cause the selected UI element to reset.")));
    moveDownKeystrokeLineEdit->setToolTip(toolTipHtml(tr(
        "When the Macro Editor is in the mode for selecting a UI element, defines what keystroke will move the "
        "selection one UI element towards the leaf of the hierarchy, from the currently selected element to its "
        "child. Moving the mouse cursor to a different UI element will cause the selected UI element to reset.")));
    runMacroKeystrokeLineEdit->setToolTip(toolTipHtml(tr(
        "Defines a system-wide hot key, usable in any application, that will run the macro that's currently "
        "selected in the Macro Editor")));
    runActionKeystrokeLineEdit->setToolTip(toolTipHtml(tr(
        "Defines a system-wide hot key, usable in any application, that will run the action or actions that are "
        "currently selected in the Macro Editor")));
    automaticallyFindTranslationsCheckBox->setToolTip(toolTipHtml(tr(
        "With this option enabled, when Quintaro is searching for UI elements, it will try to automatically find "
        "translations of UI elements' labels and text. This way macros can continue to work between systems that "
        "are set to use different languages.")));
    showDockIconWhileRunningRadioButton->setToolTip(toolTipHtml(tr("Always show Quintaro's icon in the panel")));
    showDockIconForEditorsRadioButton->setToolTip(
        toolTipHtml(tr("Shows Quintaro's panel icon only while editor windows are open")));
}

QPreferencesWindow::QPreferencesWindow(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_QPreferencesWindow)
{
    ui->setupUi(this);
    const auto boolPreference = [](const char *key) { return getAppPreference(QLatin1String(key)).toBool(); };
    ui->startAtLoginCheckBox->setChecked(currentApplicationIsLoginItem());
    ui->reopenLastProjectCheckBox->setChecked(boolPreference("reopenLastProjectsAtLaunch"));
    ui->showMenuBarIconCheckBox->setChecked(boolPreference("showMenuBarOrSystemTrayIcon"));
    ui->checkForUpdatesCheckBox->setChecked(boolPreference("automaticUpdates"));
    ui->automaticallyFindTranslationsCheckBox->setChecked(boolPreference("automaticallyFindTranslations"));

    ui->dockIconButtonGroup->setId(ui->showDockIconForEditorsRadioButton, 1);
    ui->dockIconButtonGroup->setId(ui->showDockIconWhileRunningRadioButton, 2);
    if (QAbstractButton *button = ui->dockIconButtonGroup->button(getDockIconPreferenceForRunningInstance()))
        button->setChecked(true);

    const QList<QPair<QKeystrokeLineEdit *, const char *>> picking = {
        {ui->acceptKeystrokeLineEdit, "acceptKeystroke"},
        {ui->cancelKeystrokeLineEdit, "cancelKeystroke"},
        {ui->moveUpKeystrokeLineEdit, "moveUpKeystroke"},
        {ui->moveDownKeystrokeLineEdit, "moveDownKeystroke"}};
    for (const auto &field : picking) {
        field.first->setKeystroke(getAppPreference(QLatin1String(field.second)).toString());
        field.first->setAllowEscapeBackspace(true);
        field.first->setAllowNoModifiers(true);
    }
    ui->runActionKeystrokeLineEdit->setKeystroke(getAppPreference(QStringLiteral("runActionKeystroke")).toString());
    ui->runMacroKeystrokeLineEdit->setKeystroke(getAppPreference(QStringLiteral("runMacroKeystroke")).toString());
    ui->runActionKeystrokeLineEdit->setCheckAvailability(true);
    ui->runMacroKeystrokeLineEdit->setCheckAvailability(true);

    // Column 0 of the group boxes' layouts as wide as the widest label.
    auto *resizer = new ColumnResizer(this);
    for (QGridLayout *layout : {ui->gridLayout_2, ui->gridLayout_3, ui->gridLayout_4, ui->gridLayout_5})
        resizer->addWidgetsFromLayout(layout, 0);
    resizer->updateWidth();
    keepOutFromUnderMenuBar(this);
    keepWithinScreen(this);

    ApplicationPreferencesSignaller *signaller = ApplicationPreferencesSignaller::get();
    refreshResetWarningsButton();
    connect(signaller, &ApplicationPreferencesSignaller::warningDialogPreferenceChanged, this,
            &QPreferencesWindow::refreshResetWarningsButton);
    connect(signaller, &ApplicationPreferencesSignaller::messageBoxDontShowAgainPreferencesChanged, this,
            &QPreferencesWindow::refreshResetWarningsButton);
    refreshMIDIDevices();
    connect(MIDIManager::get(), &MIDIManager::devicesChanged, this, &QPreferencesWindow::refreshMIDIDevices);
}

QPreferencesWindow::~QPreferencesWindow()
{
    delete ui;
}

void QPreferencesWindow::on_startAtLoginCheckBox_clicked(bool checked)
{
    setCurrentApplicationStartAtLogin(checked);
    if (currentApplicationIsLoginItem() != checked)
        qWarning() << "Could not change the start at login";
}

void QPreferencesWindow::on_reopenLastProjectCheckBox_clicked(bool checked)
{
    setAppPreference(QStringLiteral("reopenLastProjectsAtLaunch"), checked);
}

void QPreferencesWindow::pickKeystroke(QKeystrokeLineEdit *field, const QString &key, const QString &keystroke,
                                       const QList<QKeystrokeLineEdit *> &others)
{
    for (const QKeystrokeLineEdit *other : others) {
        if (other != field && other->keystroke() == keystroke) {
            field->indicateKeystrokeUnavailable(getAppPreference(key).toString(), QString());
            return;
        }
    }
    setAppPreference(key, keystroke);
}

void QPreferencesWindow::on_acceptKeystrokeLineEdit_keystrokeEdited(QString keystroke)
{
    pickKeystroke(ui->acceptKeystrokeLineEdit, QStringLiteral("acceptKeystroke"), keystroke,
                  {ui->cancelKeystrokeLineEdit, ui->moveUpKeystrokeLineEdit, ui->moveDownKeystrokeLineEdit});
}

void QPreferencesWindow::on_cancelKeystrokeLineEdit_keystrokeEdited(QString keystroke)
{
    pickKeystroke(ui->cancelKeystrokeLineEdit, QStringLiteral("cancelKeystroke"), keystroke,
                  {ui->acceptKeystrokeLineEdit, ui->moveUpKeystrokeLineEdit, ui->moveDownKeystrokeLineEdit});
}

void QPreferencesWindow::on_moveUpKeystrokeLineEdit_keystrokeEdited(QString keystroke)
{
    pickKeystroke(ui->moveUpKeystrokeLineEdit, QStringLiteral("moveUpKeystroke"), keystroke,
                  {ui->acceptKeystrokeLineEdit, ui->cancelKeystrokeLineEdit, ui->moveDownKeystrokeLineEdit});
}

void QPreferencesWindow::on_moveDownKeystrokeLineEdit_keystrokeEdited(QString keystroke)
{
    pickKeystroke(ui->moveDownKeystrokeLineEdit, QStringLiteral("moveDownKeystroke"), keystroke,
                  {ui->acceptKeystrokeLineEdit, ui->cancelKeystrokeLineEdit, ui->moveUpKeystrokeLineEdit});
}

void QPreferencesWindow::on_showMenuBarIconCheckBox_clicked(bool checked)
{
    setAppPreference(QStringLiteral("showMenuBarOrSystemTrayIcon"), checked);
    if (auto *manager = qobject_cast<CoreApplicationManager *>(ApplicationManager::get()))
        manager->updateTrayIconVisibility();
}

void QPreferencesWindow::on_dockIconButtonGroup_buttonClicked(int id)
{
    setAppPreference(QStringLiteral("showDockIcon"), id);
    if (auto *manager = qobject_cast<CoreApplicationManager *>(ApplicationManager::get()))
        manager->updateDockIconVisibility(false);
}

void QPreferencesWindow::on_checkForUpdatesCheckBox_clicked(bool checked)
{
    setAppPreference(QStringLiteral("automaticUpdates"), checked);
    setAutomaticUpdates(checked);
}

void QPreferencesWindow::applyMacroEditorHotkeys()
{
    if (auto *manager = qobject_cast<CoreApplicationManager *>(ApplicationManager::get()))
        manager->setupMacroEditorGlobalHotkeys();
}

void QPreferencesWindow::on_runActionKeystrokeLineEdit_keystrokeEdited(QString keystroke)
{
    pickKeystroke(ui->runActionKeystrokeLineEdit, QStringLiteral("runActionKeystroke"), keystroke,
                  {ui->runMacroKeystrokeLineEdit});
    applyMacroEditorHotkeys();
}

void QPreferencesWindow::on_runMacroKeystrokeLineEdit_keystrokeEdited(QString keystroke)
{
    pickKeystroke(ui->runMacroKeystrokeLineEdit, QStringLiteral("runMacroKeystroke"), keystroke,
                  {ui->runActionKeystrokeLineEdit});
    applyMacroEditorHotkeys();
}

void QPreferencesWindow::on_clearTrustedSourcesButton_clicked()
{
    const int answer = ApplicationManager::get()->displayQueryDialog(
        tr("Are you sure you want to clear the list of trusted sources? This cannot be undone."), QString(),
        {{tr("Cancel"), QMessageBox::RejectRole}, {tr("Clear"), QMessageBox::AcceptRole}}, 0,
        QMessageBox::Question);
    if (answer == QMessageBox::AcceptRole)
        setAppPreference(QStringLiteral("trustedSources"), QStringList());
}

void QPreferencesWindow::on_automaticallyFindTranslationsCheckBox_clicked(bool checked)
{
    setAppPreference(QStringLiteral("automaticallyFindTranslations"), checked);
}

void QPreferencesWindow::on_resetWarningsButton_clicked()
{
    resetAllWarningDialogPreferences();
}

void QPreferencesWindow::refreshResetWarningsButton()
{
    ui->resetWarningsButton->setEnabled(anyWarningDialogPreferencesSet());
}

void QPreferencesWindow::refreshMIDIDevices()
{
    const QStringList devices = MIDIManager::get()->availableMIDIOutDevices();
    QComboBox *box = ui->midiDevicesComboBox;
    box->clear();
    QFont font = box->font();
    if (devices.isEmpty()) {
        box->addItem(tr("No MIDI output devices found"));
        font.setItalic(true);
        box->setFont(font);
        box->setEnabled(false);
        return;
    }
    font.setItalic(false);
    box->setFont(font);
    box->setEnabled(true);
    for (const QString &device : devices)
        box->addItem(device, device);
    const QString stored = getAppPreference(QStringLiteral("defaultMIDIDevice")).toString();
    if (stored.isEmpty()) {
        box->setCurrentIndex(0);
        return;
    }
    const int found = box->findData(stored, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0) {
        box->setCurrentIndex(found);
        return;
    }
    box->addItem(QStringLiteral("%1 (%2)").arg(stored, QStringLiteral("Not found")), stored);
    box->setCurrentIndex(box->count() - 1);
}

void QPreferencesWindow::on_midiDevicesComboBox_activated(int index)
{
    setAppPreference(QStringLiteral("defaultMIDIDevice"), ui->midiDevicesComboBox->itemData(index).toString());
}
