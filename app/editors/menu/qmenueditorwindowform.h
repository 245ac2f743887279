#pragma once

class QButtonGroup;
class QCheckBox;
class QColorButton;
class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QMenuBar;
class QMenuInteractiveWidget;
class QObservableComboBox;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QVBoxLayout;
class QWidget;
class QtAdjustedComboBox;
class QtAdjustedCustomizableComboBox;
class QtAdjustedCustomUndoDoubleSpinBox;
class QtAdjustedCustomUndoLineEdit;
class QtAdjustedCustomUndoSpinBox;
class QtAdjustedKeystrokeLineEdit;
class QtAdjustedPushButton;
class QtCustomUndoPlainTextEdit;
class QtElidedButton;
class QtMacroGroupBox;

// The widget tree of the menu editor window, built in code as a designer
// form would build it: one member per named object, named like the object.
// setupUi builds the tree on the window, sets the tab order and the texts,
// and connects the window's on_<object>_<signal> slots by name.
class Ui_QMenuEditorWindow
{
public:
    void setupUi(QMainWindow *window);
    void retranslateUi(QMainWindow *window);

    // Window, central widget and splitter.
    QWidget *centralwidget;
    QVBoxLayout *verticalLayout_2;
    QSplitter *mainSplitter;
    QMenuBar *menuBar;

    // Menu side.
    QWidget *menuSettingsGroup;
    QGridLayout *gridLayout_12;
    QLabel *label_7;
    QtAdjustedComboBox *menuComboBox;
    QtAdjustedPushButton *menuEditMenuButton;
    QtAdjustedPushButton *buttonNumberButton;
    QScrollArea *menuPreviewScrollArea;
    QWidget *scrollAreaWidgetContents_3;
    QVBoxLayout *verticalLayout_11;
    QMenuInteractiveWidget *menuPreviewWidget;
    QFrame *line_2;
    QTabWidget *menuSettingsTabWidget;
    QWidget *menuSettingsShapeTab;
    QWidget *menuSettingsPositionTab;
    QWidget *menuSettingsColorTab;
    QWidget *menuSettingsInvocationTab;
    QWidget *menuSettingsBehaviorTab;
    QWidget *menuSettingsInfoTab;

    // Shape page.
    QGridLayout *gridLayout;
    QLabel *label_52;
    QtAdjustedComboBox *menuShapeComboBox;
    QLabel *menuShapeRingsLabel;
    QtAdjustedComboBox *menuShapeRingsComboBox;
    QLabel *menuShapeButtonsPerRingLabel;
    QtAdjustedComboBox *menuShapeButtonsComboBox;
    QLabel *menuShapeDiameterLabel;
    QtAdjustedCustomUndoSpinBox *menuShapeSizeSpinBox;
    QLabel *menuShapeColumnsLabel;
    QtAdjustedCustomUndoSpinBox *menuShapeColumnsSpinBox;
    QLabel *menuShapeRowsLabel;
    QtAdjustedCustomUndoSpinBox *menuShapeRowsSpinBox;
    QLabel *menuShapeWidthLabel;
    QtAdjustedCustomUndoSpinBox *menuShapeWidthSpinBox;
    QLabel *menuShapeHeightLabel;
    QtAdjustedCustomUndoSpinBox *menuShapeHeightSpinBox;

    // Position page.
    QGridLayout *gridLayout_3;
    QLabel *label_16;
    QtAdjustedComboBox *menuPositionComboBox;
    QtAdjustedComboBox *menuPositionDisplayComboBox;
    QLabel *menuPositionTargetMenuLabel;
    QtAdjustedCustomizableComboBox *menuPositionTargetMenuComboBox;
    QLabel *menuPositionDisplayLocationLabel;
    QFrame *menuPositionDisplayLocationFrame;
    QRadioButton *menuPositionTopLeftButton;
    QRadioButton *menuPositionTopButton;
    QRadioButton *menuPositionTopRightButton;
    QRadioButton *menuPositionLeftButton;
    QRadioButton *menuPositionCenterButton;
    QRadioButton *menuPositionRightButton;
    QRadioButton *menuPositionBottomLeftButton;
    QRadioButton *menuPositionBottomButton;
    QRadioButton *menuPositionBottomRightButton;
    QLabel *menuPositionAnchorLabel;
    QFrame *menuPositionAnchorFrame;
    QRadioButton *menuPositionAnchorTopLeftButton;
    QRadioButton *menuPositionAnchorTopButton;
    QRadioButton *menuPositionAnchorTopRightButton;
    QRadioButton *menuPositionAnchorLeftButton;
    QRadioButton *menuPositionAnchorCenterButton;
    QRadioButton *menuPositionAnchorRightButton;
    QRadioButton *menuPositionAnchorBottomLeftButton;
    QRadioButton *menuPositionAnchorBottomButton;
    QRadioButton *menuPositionAnchorBottomRightButton;
    QLabel *menuPositionTargetLocationLabel;
    QFrame *menuPositionTargetAnchorFrame;
    QRadioButton *menuPositionTargetAnchorTopLeftButton;
    QRadioButton *menuPositionTargetAnchorTopButton;
    QRadioButton *menuPositionTargetAnchorTopRightButton;
    QRadioButton *menuPositionTargetAnchorLeftButton;
    QRadioButton *menuPositionTargetAnchorCenterButton;
    QRadioButton *menuPositionTargetAnchorRightButton;
    QRadioButton *menuPositionTargetAnchorBottomLeftButton;
    QRadioButton *menuPositionTargetAnchorBottomButton;
    QRadioButton *menuPositionTargetAnchorBottomRightButton;
    QButtonGroup *menuPositionDisplayLocationButtonGroup;
    QButtonGroup *menuPositionAnchorButtonGroup;
    QButtonGroup *menuPositionTargetAnchorButtonGroup;
    QLabel *label_5;
    QHBoxLayout *horizontalLayout_13;
    QtAdjustedCustomUndoLineEdit *menuPositionXLineEdit;
    QtAdjustedCustomUndoLineEdit *menuPositionYLineEdit;
    QtAdjustedPushButton *menuPositionPositionButton;
    QCheckBox *menuPositionResizeProportionallyCheckBox;
    QWidget *menuPositionRememberLocationGroup;
    QHBoxLayout *horizontalLayout_2;
    QCheckBox *menuPositionRememberMenuLocationCheckBox;
    QPushButton *menuPositionResetRememberedLocationButton;

    // Appearance page.
    QGridLayout *menuColorGridLayout;
    QLabel *menuColorOuterRingLabel;
    QColorButton *menuColorOuterRingButton;
    QCheckBox *menuColorOuterRingSelectedCheckBox;
    QColorButton *menuColorOuterRingSelectedButton;
    QLabel *menuColorInnerRingLabel;
    QColorButton *menuColorInnerRingButton;
    QCheckBox *menuColorInnerRingSelectedCheckBox;
    QColorButton *menuColorInnerRingSelectedButton;
    QCheckBox *menuColorCenterCheckBox;
    QColorButton *menuColorCenterButton;
    QCheckBox *menuColorCenterSelectedCheckBox;
    QColorButton *menuColorCenterSelectedButton;
    QFrame *line_6;
    QLabel *menuColorDividerColorLabel;
    QColorButton *menuColorDividerButton;
    QCheckBox *menuColorSubmenuCheckBox;
    QColorButton *menuColorSubmenuButton;
    QLabel *menuColorTextSizeLabel;
    QtAdjustedCustomUndoSpinBox *menuColorTextSizeSpinBox;
    QCheckBox *menuColorTextCheckBox;
    QColorButton *menuColorTextButton;

    // Invocation page.
    QGridLayout *gridLayout_19;
    QCheckBox *menuInvocationProjectOpenedCheckBox;
    QLabel *label_42;
    QtAdjustedKeystrokeLineEdit *menuInvocationKeystrokeLineEdit;
    QLabel *label_44;
    QtAdjustedKeystrokeLineEdit *menuInvocationPersistentKeystrokeLineEdit;
    QLabel *label_41;
    QtAdjustedComboBox *menuInvocationHotCornerComboBox;
    QLabel *label_6;
    QtAdjustedCustomUndoLineEdit *menuInvocationApplicationLineEdit;
    QtAdjustedPushButton *menuInvocationApplicationBrowseButton;
    QLabel *menuInvocationOpenLabel;
    QCheckBox *menuInvocationOpenAtLaunchCheckBox;
    QCheckBox *menuInvocationOpenWhenActiveCheckBox;
    QLabel *menuInvocationCloseLabel;
    QCheckBox *menuInvocationCloseOnExitCheckBox;
    QCheckBox *menuInvocationCloseWhenInactiveCheckBox;

    // Behaviour page.
    QGridLayout *gridLayout_6;
    QCheckBox *menuBehaviorHideOnTouchOutsideCheckBox;
    QFrame *line;
    QRadioButton *menuBehaviorRemainVisibleAfterClickingButtonRadioButton;
    QRadioButton *menuBehaviorHideAfterClickingButtonRadioButton;
    QRadioButton *menuBehaviorHideAfterClickingSubmenuButtonRadioButton;
    QFrame *line_3;
    QCheckBox *menuBehaviorInvokeWhenMenuVisibleCheckBox;
    QGridLayout *gridLayout_8;
    QtAdjustedComboBox *menuBehaviorOtherMenuComboBox;
    QFrame *line_4;
    QCheckBox *menuBehaviorClosesToDesktopIconCheckBox;
    QPushButton *menuBehaviorClosesToDesktopIconCustomizeButton;
    QButtonGroup *menuBehaviorAfterButtonClickButtonGroup;

    // Info page.
    QVBoxLayout *verticalLayout_8;
    QtCustomUndoPlainTextEdit *menuInfoTextEdit;

    // Button side.
    QWidget *buttonSettingsWidget;
    QGridLayout *gridLayout_7;
    QLabel *label_2;
    QObservableComboBox *buttonComboBox;
    QtAdjustedPushButton *buttonOptionsMenuButton;
    QGroupBox *buttonSettingsGroupBox;
    QVBoxLayout *verticalLayout_3;
    QScrollArea *buttonSettingsScrollArea;
    QWidget *buttonSettingsScrollAreaWidgetContents;
    QGridLayout *gridLayout_4;
    QCheckBox *buttonAppearanceEnabledCheckBox;
    QGroupBox *buttonSettingsLabelGroupBox;
    QGroupBox *buttonSettingsAppearanceGroupBox;
    QtMacroGroupBox *buttonSettingsMacroGroupBox;
    QGroupBox *buttonSettingsInfoGroupBox;

    // Label group box.
    QGridLayout *gridLayout_11;
    QLabel *buttonAppearanceLabelLabel;
    QtAdjustedCustomUndoLineEdit *buttonAppearanceLabelLineEdit;
    QCheckBox *buttonAppearanceTextColorCheckBox;
    QWidget *widget_6;
    QVBoxLayout *verticalLayout_25;
    QColorButton *buttonAppearanceTextColorButton;
    QCheckBox *buttonAppearanceTextSizeCheckBox;
    QtAdjustedCustomUndoSpinBox *buttonAppearanceTextSizeSpinBox;
    QLabel *buttonAppearanceTextAlignmentLabel;
    QtAdjustedComboBox *buttonAppearanceTextAlignmentComboBox;
    QCheckBox *buttonAppearanceLabelNextToIconCheckBox;

    // Appearance group box.
    QGridLayout *gridLayout_10;
    QCheckBox *buttonAppearanceColorCheckBox;
    QWidget *widget_3;
    QVBoxLayout *verticalLayout_10;
    QColorButton *buttonAppearanceColorButton;
    QCheckBox *buttonAppearanceSelectedColorCheckBox;
    QWidget *widget_5;
    QVBoxLayout *verticalLayout_13;
    QColorButton *buttonAppearanceSelectedColorButton;
    QLabel *buttonAppearanceIconLabel;
    QPushButton *buttonAppearanceIconButton;
    QCheckBox *buttonAppearanceSubmenuIndicatorCheckBox;
    QLabel *buttonAppearanceBackgroundLabel;
    QPushButton *buttonAppearanceBackgroundButton;
    QCheckBox *buttonAppearanceBackgroundPressedCheckBox;
    QPushButton *buttonAppearanceBackgroundPressedButton;
    QLabel *buttonAppearanceBackgroundSizeLabel;
    QComboBox *buttonAppearanceBackgroundSizeComboBox;
    QtAdjustedCustomUndoDoubleSpinBox *buttonAppearanceBackgroundSizeAdjustmentSpinBox;

    // Macro group box.
    QGridLayout *gridLayout_9;
    QLabel *label_3;
    QtAdjustedComboBox *buttonActionClickComboBox;
    QLabel *label_4;
    QtElidedButton *buttonActionMacroActionMenuButton;
    QCheckBox *buttonActionRepeatsWhilePressedCheckBox;
    QLabel *buttonActionOpenMenuLabel;
    QLabel *buttonActionOpenMenuNameLabel;
    QLabel *buttonActionMacroActionInfo1Label;
    QFrame *buttonActionPathLabelFrame;
    QVBoxLayout *verticalLayout;
    QLabel *buttonActionPathLabel;
    QLabel *buttonActionMacroActionInfo2Label;
    QFrame *buttonActionDescriptionLabelFrame;
    QVBoxLayout *verticalLayout_5;
    QLabel *buttonActionDescriptionLabel;
    QtAdjustedPushButton *buttonActionOpenEditorButton;

    // Info group box.
    QGridLayout *gridLayout_5;
    QtCustomUndoPlainTextEdit *buttonInfoTextEdit;

private:
    void setupMenuSide(QMainWindow *window);
    void setupShapePage();
    void setupPositionPage(QMainWindow *window);
    void setupAppearancePage();
    void setupInvocationPage();
    void setupBehaviorPage(QMainWindow *window);
    void setupInfoPage();
    void setupButtonSide();
    void setupLabelGroupBox();
    void setupAppearanceGroupBox();
    void setupMacroGroupBox();
    void setupTabOrder(QMainWindow *window);
};
