/*
 * Builds the widget tree of the menu editor window: the menu settings in the left half of a
 * splitter and the settings of one button in the right half. setupUi drives everything in a fixed
 * order: the menu side, the button side, the menu bar, the tab order, the texts, and last the
 * connection of slots by object name. Small helpers create, name and style recurring kinds of
 * widget, and each page or group box has its own method that stores its widgets in the form's
 * members. Object names carry meaning, because slot connection and one style sheet selector look
 * widgets up by them.
 */
#include "qmenueditorwindowform.h"

#include "qcolorbutton.h"
#include "qmenuinteractivewidget.h"
#include "qobservablecombobox.h"
#include "qtadjustedcombobox.h"
#include "qtadjustedcustomizablecombobox.h"
#include "qtadjustedcustomundodoublespinbox.h"
#include "qtadjustedcustomundolineedit.h"
#include "qtadjustedcustomundospinbox.h"
#include "qtadjustedkeystrokelineedit.h"
#include "qtadjustedpushbutton.h"
#include "qtcustomundoplaintextedit.h"
#include "qtelidedbutton.h"
#include "qtmacrogroupbox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Looks a text up in the translation context "QMenuEditorWindow", so every text of the form is
// found under one name although this is a free function. A text without a translation comes back
// as it was passed in.
QString tr(const char *text)
{
    return QCoreApplication::translate("QMenuEditorWindow", text);
}

// A rich-text tool tip of one paragraph.
QString rich(const char *text)
{
    // The text is translated before it is wrapped, so translators see the bare sentence and no
    // markup. It goes in unescaped, which is why a quotation mark in a tip is written as an
    // entity. Qt wraps rich-text tool tips over several lines by itself, while a plain tip stays
    // on one line.
    return QStringLiteral("<html><head/><body><p>") + tr(text) + QStringLiteral("</p></body></html>");
}

// A dark line on the left and a light one on the right give the handle an engraved look. With the
// handle width of 5 that setupUi sets, the two 1-pixel borders leave 3 pixels for the tinted
// background.
const char *const splitterHandleStyle =
    "QSplitter::handle {\n"
    "\tmargin-top: 4px;\n"
    "\tborder-left: 1px solid rgba(0,0,0,64);\n"
    "\tborder-right: 1px solid rgba(255,255,255,192);\n"
    "\tbackground-color: rgba(0,0,0,10);\n"
    "}";

// Shared by the two Edit buttons that open a menu. The arrow is first placed at the centre of the
// right edge of the padding area and then moved 10 pixels left and 2 pixels up, because a negative
// relative offset pulls towards the left and the top.
const char *const menuButtonStyle =
    "QPushButton {\n"
    "\tpadding-top: -3px;\n"
    "\tpadding-left: 0px;\n"
    "\tpadding-bottom: 0px;\n"
    "\tpadding-right: 0px;\n"
    "}\n"
    "QPushButton::menu-indicator {\n"
    "\tsubcontrol-origin: padding;\n"
    "\tsubcontrol-position: center right;\n"
    "\tposition: relative;\n"
    "\tleft: -10px;\n"
    "\ttop: -2px;\n"
    "}\n"
    "QPushButton::pressed {\n"
    "\tcolor: white;\n"
    "}";

// The radio indicators lose their own padding and margin and are centred in their cells. Three
// rows of them have to fit into the fixed 72 by 62 pixel frame of positionGridFrame, of which the
// border takes a part too.
const char *const positionGridStyle =
    "QFrame {\n"
    "\tpadding-bottom: 2px;\n"
    "}\n"
    "QRadioButton::indicator {\n"
    "\tpadding: 0px 0px 0px 0px;\n"
    "\tmargin: 0px 0px 0px 0px;\n"
    "\tsubcontrol-origin: content;\n"
    "\tsubcontrol-position: center center;\n"
    "}";

// The gradient runs straight down, since x1 equals x2, from grey 228 at the top to grey 248 at the
// bottom. It is the same for every swatch and does not depend on the colour that a swatch stands
// for.
const char *const colorSwatchStyle =
    "QPushButton {\n"
    "\tborder: 1px solid rgb(175, 175, 175);\n"
    "\tbackground-color: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, "
    "stop:0 rgba(228, 228, 228, 255), stop:1 rgba(248, 248, 248, 255));\n"
    "}";

// The light borders at the top and left and the dark ones at the right and bottom make the button
// look raised. While it is pressed the two pairs swap and grow from 2 to 3 pixels, so it looks
// sunken. The disabled state repeats the raised bevel in greys.
const char *const imageButtonStyle =
    "QPushButton {\n"
    "\tbackground-color: rgb(28, 109, 28);\n"
    "\tborder: 2px solid;\n"
    "\tborder-top-color: rgb(47, 178, 47);\n"
    "\tborder-left-color: rgb(47, 178, 47);\n"
    "\tborder-right-color: rgb(20, 77, 20);\n"
    "\tborder-bottom-color: rgb(20, 77, 20);\n"
    "}\n"
    "QPushButton:pressed {\n"
    "\tbackground-color: rgb(28, 109, 28);\n"
    "\tborder: 3px solid;\n"
    "\tborder-right-color: rgb(47, 178, 47);\n"
    "\tborder-bottom-color: rgb(47, 178, 47);\n"
    "\tborder-left-color: rgb(20, 77, 20);\n"
    "\tborder-top-color: rgb(20, 77, 20);\n"
    "}\n"
    "QPushButton:disabled {\n"
    "\tbackground-color: rgb(208, 208, 208);\n"
    "\tborder: 2px solid;\n"
    "\tborder-top-color: rgb(224, 224, 224);\n"
    "\tborder-left-color: rgb(224, 224, 224);\n"
    "\tborder-right-color: rgb(192, 192, 192);\n"
    "\tborder-bottom-color: rgb(192, 192, 192);\n"
    "}";

// A style sheet also applies to the children of its widget, so the selector names one object to
// keep the tint off the group boxes and fields inside. It depends on the object name given in
// setupButtonSide: when one is renamed, the other must follow. An alpha of 11 out of 255 is a tint
// of about 4 percent.
const char *const buttonSettingsBackgroundStyle =
    "QWidget#buttonSettingsScrollAreaWidgetContents {\n"
    "\tbackground-color: rgba(0, 0, 0, 11);\n"
    "}";

// The negative margin pulls the check box 2 pixels to the left inside its holder widget on the
// position page.
const char *const rememberCheckBoxStyle =
    "QCheckBox {\n"
    "\tmargin-left: -2px;\n"
    "}";

// The same grey as the 244, 244, 244 background in the palette of setupMacroGroupBox, so the two
// should change together. QLabel derives from QFrame, which means that the rule also matches the
// label inside the frame.
const char *const informationFrameStyle = "QFrame { background-color: #F4F4F4; }";
const char *const leftAlignedButtonStyle = "QPushButton {\n\ttext-align: left;\n}";

// Names an object and hands back the same pointer with its static type, so that a widget can be
// created, named and stored in a single expression. The name must match the member's name: a slot
// such as on_menuComboBox_activated is connected through it, and a misspelt name leaves the slot
// unconnected.
template<class T>
T *named(T *object, const char *name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// A caption: right-aligned and vertically centred unless told otherwise.
QLabel *caption(QWidget *parent, const char *name, bool rightAligned = true)
{
    auto *label = named(new QLabel(parent), name);
    // A new QLabel is left-aligned and vertically centred, so passing false just keeps that
    // default.
    if (rightAligned)
        label->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    return label;
}

// A sunken separator. Its callers let it span several grid columns, so its length follows the
// layout.
QFrame *horizontalLine(QWidget *parent, const char *name)
{
    auto *frame = named(new QFrame(parent), name);
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

// Passing the parent to the constructor installs the grid as that widget's layout. A widget can
// hold one layout, so this may be called once per widget, and a grid nested in another one has to
// be created without a parent, as gridLayout_8 is.
QGridLayout *makeGrid(QWidget *parent, const char *name)
{
    return named(new QGridLayout(parent), name);
}

// Replaces the whole size policy of a widget. The stretch factors of the policy go back to 0, so a
// caller that needs others must set them afterwards.
void setPolicy(QWidget *widget, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    QSizePolicy policy(horizontal, vertical);
    // A newly made policy has height-for-width switched off. Without this copy a widget whose
    // height depends on its width, such as a word-wrapping label, would lose that trait when its
    // policy is set.
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(policy);
}

// Every colour button of the form comes from here, so all of them have the same size of 48 by 32
// pixels and the same frame.
QColorButton *colorSwatch(QWidget *parent, const char *name)
{
    auto *button = named(new QColorButton(parent), name);
    button->setFixedSize(48, 32);
    button->setStyleSheet(QString::fromLatin1(colorSwatchStyle));
    return button;
}

// A swatch inside a holder widget with a margin-less vertical box layout.
QColorButton *heldColorSwatch(QWidget *parent, QWidget *&holder, QVBoxLayout *&layout, const char *holderName,
                              const char *layoutName, const char *name, QSizePolicy::Policy horizontal)
{
    // Holder and layout are handed back through the reference parameters, the swatch through the
    // return value. The caller must put the holder into its grid and not the swatch, which already
    // has its place in the holder. The swatch keeps its fixed size while the holder follows the
    // horizontal policy passed in.
    holder = named(new QWidget(parent), holderName);
    setPolicy(holder, horizontal, QSizePolicy::Preferred);
    layout = named(new QVBoxLayout(holder), layoutName);
    layout->setContentsMargins(0, 0, 0, 0);
    QColorButton *swatch = colorSwatch(holder, name);
    layout->addWidget(swatch);
    return swatch;
}

// The button is fixed at 48 by 48 pixels and its border grows inwards. Pressed, the 3-pixel border
// leaves 42 pixels, so the largest icon size in use, 38, still fits.
QPushButton *imageButton(QWidget *parent, const char *name, int iconSize)
{
    auto *button = named(new QPushButton(parent), name);
    button->setFixedSize(48, 48);
    button->setStyleSheet(QString::fromLatin1(imageButtonStyle));
    button->setIconSize(QSize(iconSize, iconSize));
    return button;
}

QtAdjustedCustomUndoSpinBox *spinBox(QWidget *parent, const char *name, int minimum, int maximum, int value)
{
    auto *box = named(new QtAdjustedCustomUndoSpinBox(parent), name);
    // The range has to come before the value, because a spin box clamps a value to its current
    // range. A new one goes from 0 to 99, so the starting diameter of 200 would end up as 99 if
    // the two lines were swapped.
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

// A gap that neither grows nor shrinks. In a grid its width counts too: a wide gap can set the
// minimum width of the column it is put in.
QSpacerItem *fixedGap(int width, int height)
{
    return new QSpacerItem(width, height, QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Has no height of its own but takes all that is left over. As the last row of a page it pushes
// the rows above it to the top, which would otherwise spread over the free height.
QSpacerItem *verticalStretch(int width)
{
    return new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

// Clearing first lets the texts be set again without doubling the entries. It also drops the
// selection, and Qt then selects the first entry that is added, so a box comes out of this at
// index 0. The combo box slots of the window listen to activated, which is emitted for a choice by
// the user and not for this refill.
void setComboItems(QComboBox *box, const QStringList &items)
{
    box->clear();
    box->addItems(items);
}


// Builds a 3 by 3 field of radio buttons for the nine places of a rectangle. Both arrays are read
// row by row: cell 0 is the top left, 4 the centre, 8 the bottom right. The buttons array holds
// addresses of form members, which are filled in here, so the entry at each index must belong to
// the name at the same index.
QFrame *positionGridFrame(QWidget *parent, const char *frameName, const char *gridName, const char *const names[9],
                          QRadioButton **const buttons[9], QButtonGroup *group)
{
    auto *frame = named(new QFrame(parent), frameName);
    // The size is fixed, so the field keeps its proportions whatever room its grid cell offers.
    frame->setFixedSize(72, 62);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setLineWidth(2);
    frame->setStyleSheet(QString::fromLatin1(positionGridStyle));
    auto *grid = named(new QGridLayout(frame), gridName);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int cell = 0; cell < 9; ++cell) {
        auto *radio = named(new QRadioButton(frame), names[cell]);
        setPolicy(radio, QSizePolicy::Minimum, QSizePolicy::Minimum);
        // The top left button starts checked, so the field shows exactly one choice from the
        // beginning. This happens before the button joins its group, so the group reports no
        // toggle for it.
        radio->setChecked(cell == 0);
        // Integer division gives the row and the remainder the column: cell 5 goes to row 1,
        // column 2, the right-hand button of the middle row.
        grid->addWidget(radio, cell / 3, cell % 3);
        *buttons[cell] = radio;
    }
    // Group membership in the form's own order, with automatic identifiers.
    static const int groupOrder[9] = {2, 0, 3, 1, 5, 4, 6, 7, 8};
    // This needs a loop of its own, because the order of joining differs from the order of
    // creation. Qt counts automatic identifiers down from -2, so cell 2 gets -2, cell 0 gets -3
    // and cell 3 gets -4. Another order would give the buttons other identifiers.
    for (int cell : groupOrder)
        group->addButton(*buttons[cell]);
    return frame;
}

} // namespace

// The entry point of the form, to be called once on a window that has no content yet. The steps
// depend on each other: the button side takes a font from the menu side, the tab order needs every
// widget in place, and the slots are connected when nothing more is filled in.
void Ui_QMenuEditorWindow::setupUi(QMainWindow *window)
{
    // A name that the caller has already given to the window is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("QMenuEditorWindow"));
    window->resize(984, 739);
    // The height gets a floor of 550 pixels. A width of 0 counts as not set, so the narrowest
    // width still follows from the layout.
    window->setMinimumSize(QSize(0, 550));

    centralwidget = named(new QWidget(window), "centralwidget");
    verticalLayout_2 = named(new QVBoxLayout(centralwidget), "verticalLayout_2");
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(12, 8, 6, 12);
    mainSplitter = named(new QSplitter(centralwidget), "mainSplitter");
    // The splitter is the only item of the central layout and takes all the room that the window
    // gains.
    setPolicy(mainSplitter, QSizePolicy::Expanding, QSizePolicy::Expanding);
    mainSplitter->setStyleSheet(QString::fromLatin1(splitterHandleStyle));
    mainSplitter->setFrameShape(QFrame::NoFrame);
    mainSplitter->setOrientation(Qt::Horizontal);
    // Both sides are laid out anew while the handle is being dragged, and not just when it is
    // released.
    mainSplitter->setOpaqueResize(true);
    mainSplitter->setHandleWidth(5);
    // Dragging the handle stops at the minimum width of a side. Otherwise a side could be pushed
    // to nothing and would seem to have vanished.
    mainSplitter->setChildrenCollapsible(false);

    // Must run before setupButtonSide: the splitter places its children in the order in which they
    // arrive, which puts the menu on the left, and the button side copies the font of a text field
    // made here.
    setupMenuSide(window);
    setupButtonSide();
    verticalLayout_2->addWidget(mainSplitter);
    // The window takes ownership of the central widget, and through it of everything in the
    // splitter.
    window->setCentralWidget(centralwidget);

    menuBar = named(new QMenuBar(window), "menuBar");
    // A starting value at most, since the main window lays out its menu bar itself.
    menuBar->setGeometry(QRect(0, 0, 983, 21));
    window->setMenuBar(menuBar);

    // Qt links two widgets in the tab order only when both are in the same window. The tab pages
    // and scroll contents are created without a parent, so this has to wait until they have been
    // inserted.
    setupTabOrder(window);
    // Also puts the entries into the combo boxes, which are empty until now. A starting index for
    // one of them has to be set after this call.
    retranslateUi(window);
    // The pages count from 0, so the window opens on the Appearance page, after Shape and
    // Position.
    menuSettingsTabWidget->setCurrentIndex(2);
    // Connects each slot named on_, object name, signal name to the child object with that name,
    // for example on_menuShapeComboBox_activated to the shape box. Coming last, it keeps the
    // starting values from reaching the slots: the setValue call on the background size adjustment
    // would otherwise already run its valueChanged slot.
    QMetaObject::connectSlotsByName(window);
}

// Fills the left half from top to bottom: the menu selector in row 0, the preview in row 2, a
// separator in row 4 and the settings pages in row 8. The fixed gaps in rows 1, 3 and 5 do the
// spacing, as the vertical spacing of the grid is 0. Rows 6 and 7 are empty and take no height.
void Ui_QMenuEditorWindow::setupMenuSide(QMainWindow *window)
{
    menuSettingsGroup = named(new QWidget(mainSplitter), "menuSettingsGroup");
    gridLayout_12 = makeGrid(menuSettingsGroup, "gridLayout_12");
    gridLayout_12->setHorizontalSpacing(8);
    gridLayout_12->setVerticalSpacing(0);
    gridLayout_12->setContentsMargins(0, 0, 8, 0);

    label_7 = caption(menuSettingsGroup, "label_7", false);
    gridLayout_12->addWidget(label_7, 0, 0);
    menuComboBox = named(new QtAdjustedComboBox(menuSettingsGroup), "menuComboBox");
    setPolicy(menuComboBox, QSizePolicy::Expanding, QSizePolicy::Fixed);
    gridLayout_12->addWidget(menuComboBox, 0, 1);
    menuEditMenuButton = named(new QtAdjustedPushButton(menuSettingsGroup), "menuEditMenuButton");
    // The minimum and the maximum leave the width 3 pixels of play and fix the height at 32, the
    // height of the number button beside it.
    menuEditMenuButton->setMinimumSize(QSize(72, 32));
    menuEditMenuButton->setMaximumSize(QSize(75, 32));
    menuEditMenuButton->setStyleSheet(QString::fromLatin1(menuButtonStyle));
    gridLayout_12->addWidget(menuEditMenuButton, 0, 2);
    buttonNumberButton = named(new QtAdjustedPushButton(menuSettingsGroup), "buttonNumberButton");
    buttonNumberButton->setFixedSize(50, 32);
    // The button accepts the focus from the Tab key as well as from a click, and it has its place
    // in the chain of setupTabOrder.
    buttonNumberButton->setFocusPolicy(Qt::StrongFocus);
    gridLayout_12->addWidget(buttonNumberButton, 0, 3);
    gridLayout_12->addItem(fixedGap(8, 9), 1, 0, 1, 4);

    menuPreviewScrollArea = named(new QScrollArea(menuSettingsGroup), "menuPreviewScrollArea");
    menuPreviewScrollArea->setFrameShadow(QFrame::Raised);
    // The contents follow the size of the viewport, so the preview grows with the window. Scroll
    // bars appear when the minimum size of the preview is larger than the viewport.
    menuPreviewScrollArea->setWidgetResizable(true);
    // Created without a parent, because setWidget below hands it over to the scroll area, which
    // owns it from then on.
    scrollAreaWidgetContents_3 = named(new QWidget(), "scrollAreaWidgetContents_3");
    verticalLayout_11 = named(new QVBoxLayout(scrollAreaWidgetContents_3), "verticalLayout_11");
    verticalLayout_11->setContentsMargins(0, 0, 0, 0);
    menuPreviewWidget = named(new QMenuInteractiveWidget(scrollAreaWidgetContents_3), "menuPreviewWidget");
    setPolicy(menuPreviewWidget, QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout_11->addWidget(menuPreviewWidget);
    // The layout has to be on the contents widget before this call. Qt does not show contents
    // whose layout is added afterwards unless they are shown explicitly.
    menuPreviewScrollArea->setWidget(scrollAreaWidgetContents_3);
    gridLayout_12->addWidget(menuPreviewScrollArea, 2, 0, 1, 4);
    gridLayout_12->addItem(fixedGap(8, 8), 3, 0, 1, 4);
    line_2 = horizontalLine(menuSettingsGroup, "line_2");
    gridLayout_12->addWidget(line_2, 4, 0, 1, 4);
    gridLayout_12->addItem(fixedGap(8, 8), 5, 0, 1, 4);

    menuSettingsTabWidget = named(new QTabWidget(menuSettingsGroup), "menuSettingsTabWidget");
    setPolicy(menuSettingsTabWidget, QSizePolicy::Minimum, QSizePolicy::Minimum);
    // Adds a page with an empty title. retranslateUi sets the titles by index, so the order of the
    // calls below, the list of titles there and the starting page in setupUi have to agree. The
    // tab widget becomes the owner of the page.
    auto page = [this](const char *name, bool minimumPolicy) {
        auto *widget = named(new QWidget(), name);
        if (minimumPolicy)
            setPolicy(widget, QSizePolicy::Minimum, QSizePolicy::Minimum);
        menuSettingsTabWidget->addTab(widget, QString());
        return widget;
    };
    menuSettingsShapeTab = page("menuSettingsShapeTab", true);
    menuSettingsPositionTab = page("menuSettingsPositionTab", true);
    menuSettingsColorTab = page("menuSettingsColorTab", true);
    menuSettingsInvocationTab = page("menuSettingsInvocationTab", true);
    menuSettingsBehaviorTab = page("menuSettingsBehaviorTab", true);
    // The Info page keeps the default size policy. Its text field ignores its own size hint, so
    // the page asks for little room.
    menuSettingsInfoTab = page("menuSettingsInfoTab", false);
    // The pages are filled after all of them have been created. Each method reads its page from
    // the form's member, which therefore has to be set by now.
    setupShapePage();
    setupPositionPage(window);
    setupAppearancePage();
    setupInvocationPage();
    setupBehaviorPage(window);
    setupInfoPage();
    gridLayout_12->addWidget(menuSettingsTabWidget, 8, 0, 1, 4);
    // The group became a child of the splitter when it was created. Adding it again moves it to
    // the end, which fixes its place explicitly.
    mainSplitter->addWidget(menuSettingsGroup);
}

// Holds the settings of both families of shapes side by side: rings, buttons per ring and diameter
// in rows 1 and 2 for radial menus, and columns, rows, width and height in rows 3 and 4 for
// rectangular ones.
void Ui_QMenuEditorWindow::setupShapePage()
{
    QWidget *tab = menuSettingsShapeTab;
    gridLayout = makeGrid(tab, "gridLayout");
    // The left and right margins come from the style and are read back, so that just the top and
    // the bottom change. The grid is already installed on the page here, which is what lets Qt
    // look the style's values up.
    const QMargins margins = gridLayout->contentsMargins();
    gridLayout->setContentsMargins(margins.left(), 8, margins.right(), 0);

    label_52 = caption(tab, "label_52");
    gridLayout->addWidget(label_52, 0, 0);
    menuShapeComboBox = named(new QtAdjustedComboBox(tab), "menuShapeComboBox");
    // Spans the three columns to the right of its caption, so it is as wide as the two fields and
    // the caption between them in the rows below.
    gridLayout->addWidget(menuShapeComboBox, 0, 1, 1, 3);
    menuShapeRingsLabel = caption(tab, "menuShapeRingsLabel");
    gridLayout->addWidget(menuShapeRingsLabel, 1, 0);
    menuShapeRingsComboBox = named(new QtAdjustedComboBox(tab), "menuShapeRingsComboBox");
    gridLayout->addWidget(menuShapeRingsComboBox, 1, 1);
    menuShapeButtonsPerRingLabel = caption(tab, "menuShapeButtonsPerRingLabel");
    gridLayout->addWidget(menuShapeButtonsPerRingLabel, 1, 2);
    menuShapeButtonsComboBox = named(new QtAdjustedComboBox(tab), "menuShapeButtonsComboBox");
    gridLayout->addWidget(menuShapeButtonsComboBox, 1, 3);
    menuShapeDiameterLabel = caption(tab, "menuShapeDiameterLabel");
    gridLayout->addWidget(menuShapeDiameterLabel, 2, 0);
    menuShapeSizeSpinBox = spinBox(tab, "menuShapeSizeSpinBox", 50, 2000, 200);
    // One click on an arrow changes the diameter by 5, from 200 to 205. Values in between can
    // still be typed.
    menuShapeSizeSpinBox->setSingleStep(5);
    gridLayout->addWidget(menuShapeSizeSpinBox, 2, 1);
    menuShapeColumnsLabel = caption(tab, "menuShapeColumnsLabel");
    gridLayout->addWidget(menuShapeColumnsLabel, 3, 0);
    // Rows and columns use the same limits, 1 to 50, so a grid can never be set to zero cells here
    // and holds at most 2500.
    menuShapeColumnsSpinBox = spinBox(tab, "menuShapeColumnsSpinBox", 1, 50, 1);
    gridLayout->addWidget(menuShapeColumnsSpinBox, 3, 1);
    menuShapeRowsLabel = caption(tab, "menuShapeRowsLabel");
    gridLayout->addWidget(menuShapeRowsLabel, 3, 2);
    menuShapeRowsSpinBox = spinBox(tab, "menuShapeRowsSpinBox", 1, 50, 1);
    gridLayout->addWidget(menuShapeRowsSpinBox, 3, 3);
    menuShapeWidthLabel = caption(tab, "menuShapeWidthLabel");
    gridLayout->addWidget(menuShapeWidthLabel, 4, 0);
    // Width and height start at their lower limit of 20. These limits are fixed starting values;
    // the window's own minimum for a given grid is a separate matter.
    menuShapeWidthSpinBox = spinBox(tab, "menuShapeWidthSpinBox", 20, 2000, 20);
    gridLayout->addWidget(menuShapeWidthSpinBox, 4, 1);
    menuShapeHeightLabel = caption(tab, "menuShapeHeightLabel");
    gridLayout->addWidget(menuShapeHeightLabel, 4, 2);
    menuShapeHeightSpinBox = spinBox(tab, "menuShapeHeightSpinBox", 20, 2000, 20);
    gridLayout->addWidget(menuShapeHeightSpinBox, 4, 3);
    gridLayout->addItem(verticalStretch(20), 5, 0, 1, 4);
}

// Lays out where a menu opens: the kind of position, the display or the target menu, the anchor
// fields, the offset and the remembered location. Column 0 holds the captions and columns 1 to 4
// the controls, so that the two anchor fields can share row 4.
void Ui_QMenuEditorWindow::setupPositionPage(QMainWindow *window)
{
    QWidget *tab = menuSettingsPositionTab;
    gridLayout_3 = makeGrid(tab, "gridLayout_3");
    gridLayout_3->setHorizontalSpacing(6);
    gridLayout_3->setVerticalSpacing(8);
    gridLayout_3->setContentsMargins(8, 8, 8, 0);

    label_16 = caption(tab, "label_16");
    gridLayout_3->addWidget(label_16, 0, 0);
    menuPositionComboBox = named(new QtAdjustedComboBox(tab), "menuPositionComboBox");
    setPolicy(menuPositionComboBox, QSizePolicy::Expanding, QSizePolicy::Fixed);
    gridLayout_3->addWidget(menuPositionComboBox, 0, 1, 1, 4);
    menuPositionDisplayComboBox = named(new QtAdjustedComboBox(tab), "menuPositionDisplayComboBox");
    setPolicy(menuPositionDisplayComboBox, QSizePolicy::Expanding, QSizePolicy::Fixed);
    gridLayout_3->addWidget(menuPositionDisplayComboBox, 1, 1, 1, 4);
    menuPositionTargetMenuLabel = caption(tab, "menuPositionTargetMenuLabel");
    gridLayout_3->addWidget(menuPositionTargetMenuLabel, 2, 0);
    menuPositionTargetMenuComboBox =
        named(new QtAdjustedCustomizableComboBox(tab), "menuPositionTargetMenuComboBox");
    gridLayout_3->addWidget(menuPositionTargetMenuComboBox, 2, 1, 1, 4);

    // The groups are children of the window, where connectSlotsByName finds them for slots such as
    // on_menuPositionAnchorButtonGroup_buttonToggled. A group is exclusive by default and does not
    // own its buttons, which belong to their frames.
    menuPositionDisplayLocationButtonGroup = named(new QButtonGroup(window), "menuPositionDisplayLocationButtonGroup");
    menuPositionAnchorButtonGroup = named(new QButtonGroup(window), "menuPositionAnchorButtonGroup");
    menuPositionTargetAnchorButtonGroup = named(new QButtonGroup(window), "menuPositionTargetAnchorButtonGroup");

    menuPositionDisplayLocationLabel = caption(tab, "menuPositionDisplayLocationLabel");
    gridLayout_3->addWidget(menuPositionDisplayLocationLabel, 3, 0);
    static const char *const locationNames[9] = {
        "menuPositionTopLeftButton", "menuPositionTopButton", "menuPositionTopRightButton",
        "menuPositionLeftButton", "menuPositionCenterButton", "menuPositionRightButton",
        "menuPositionBottomLeftButton", "menuPositionBottomButton", "menuPositionBottomRightButton"};
    // The addresses of the members are passed, because the members hold no buttons yet and
    // positionGridFrame is what fills them. The order has to match locationNames entry by entry,
    // or a member would point to a button with another name.
    QRadioButton **const locationButtons[9] = {
        &menuPositionTopLeftButton, &menuPositionTopButton, &menuPositionTopRightButton,
        &menuPositionLeftButton, &menuPositionCenterButton, &menuPositionRightButton,
        &menuPositionBottomLeftButton, &menuPositionBottomButton, &menuPositionBottomRightButton};
    // The group is the third part that has to match. The frame's buttons join the group passed
    // here, and its toggles decide which slot runs.
    menuPositionDisplayLocationFrame = positionGridFrame(tab, "menuPositionDisplayLocationFrame", "gridLayout_13",
                                                         locationNames, locationButtons,
                                                         menuPositionDisplayLocationButtonGroup);
    gridLayout_3->addWidget(menuPositionDisplayLocationFrame, 3, 1);

    menuPositionAnchorLabel = caption(tab, "menuPositionAnchorLabel");
    gridLayout_3->addWidget(menuPositionAnchorLabel, 4, 0);
    static const char *const anchorNames[9] = {
        "menuPositionAnchorTopLeftButton", "menuPositionAnchorTopButton", "menuPositionAnchorTopRightButton",
        "menuPositionAnchorLeftButton", "menuPositionAnchorCenterButton", "menuPositionAnchorRightButton",
        "menuPositionAnchorBottomLeftButton", "menuPositionAnchorBottomButton",
        "menuPositionAnchorBottomRightButton"};
    // The same cell order as for the display location, top left to bottom right, so one cell index
    // means the same corner or side in all three fields.
    QRadioButton **const anchorButtons[9] = {
        &menuPositionAnchorTopLeftButton, &menuPositionAnchorTopButton, &menuPositionAnchorTopRightButton,
        &menuPositionAnchorLeftButton, &menuPositionAnchorCenterButton, &menuPositionAnchorRightButton,
        &menuPositionAnchorBottomLeftButton, &menuPositionAnchorBottomButton, &menuPositionAnchorBottomRightButton};
    menuPositionAnchorFrame = positionGridFrame(tab, "menuPositionAnchorFrame", "gridLayout_14", anchorNames,
                                                anchorButtons, menuPositionAnchorButtonGroup);
    gridLayout_3->addWidget(menuPositionAnchorFrame, 4, 1);
    menuPositionTargetLocationLabel = caption(tab, "menuPositionTargetLocationLabel");
    gridLayout_3->addWidget(menuPositionTargetLocationLabel, 4, 2);
    static const char *const targetNames[9] = {
        "menuPositionTargetAnchorTopLeftButton", "menuPositionTargetAnchorTopButton",
        "menuPositionTargetAnchorTopRightButton", "menuPositionTargetAnchorLeftButton",
        "menuPositionTargetAnchorCenterButton", "menuPositionTargetAnchorRightButton",
        "menuPositionTargetAnchorBottomLeftButton", "menuPositionTargetAnchorBottomButton",
        "menuPositionTargetAnchorBottomRightButton"};
    QRadioButton **const targetButtons[9] = {
        &menuPositionTargetAnchorTopLeftButton, &menuPositionTargetAnchorTopButton,
        &menuPositionTargetAnchorTopRightButton, &menuPositionTargetAnchorLeftButton,
        &menuPositionTargetAnchorCenterButton, &menuPositionTargetAnchorRightButton,
        &menuPositionTargetAnchorBottomLeftButton, &menuPositionTargetAnchorBottomButton,
        &menuPositionTargetAnchorBottomRightButton};
    // The target anchor stands in the same row as the menu's own anchor, so the two points that
    // are brought together can be compared directly.
    menuPositionTargetAnchorFrame = positionGridFrame(tab, "menuPositionTargetAnchorFrame", "gridLayout_15",
                                                      targetNames, targetButtons,
                                                      menuPositionTargetAnchorButtonGroup);
    gridLayout_3->addWidget(menuPositionTargetAnchorFrame, 4, 3);

    label_5 = caption(tab, "label_5");
    // The caption is vertically centred, so the padding below it raises its text a little against
    // the offset fields in the same row.
    label_5->setStyleSheet(QStringLiteral("QLabel { padding-bottom: 5px; }"));
    gridLayout_3->addWidget(label_5, 5, 0);
    horizontalLayout_13 = named(new QHBoxLayout(), "horizontalLayout_13");
    horizontalLayout_13->setSpacing(8);
    // A margin of -1 leaves that side unset. A layout nested in another one falls back to 0 there
    // instead of the style's margin.
    horizontalLayout_13->setContentsMargins(0, -1, -1, -1);
    // The offsets are text fields and not spin boxes, so they can also stand empty and then show
    // the placeholder X or Y that retranslateUi sets.
    auto offsetField = [tab](const char *name) {
        auto *field = named(new QtAdjustedCustomUndoLineEdit(tab), name);
        field->setMaximumWidth(60);
        field->setAlignment(Qt::AlignCenter);
        return field;
    };
    menuPositionXLineEdit = offsetField("menuPositionXLineEdit");
    horizontalLayout_13->addWidget(menuPositionXLineEdit);
    menuPositionYLineEdit = offsetField("menuPositionYLineEdit");
    horizontalLayout_13->addWidget(menuPositionYLineEdit);
    menuPositionPositionButton = named(new QtAdjustedPushButton(tab), "menuPositionPositionButton");
    // Being checkable, the button stays down after a click, and its clicked slot learns from the
    // new state whether the mode was switched on or off.
    menuPositionPositionButton->setCheckable(true);
    horizontalLayout_13->addWidget(menuPositionPositionButton);
    // Takes up the free width at the end of the row, so the offset fields and the button stay
    // together on the left.
    horizontalLayout_13->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    gridLayout_3->addLayout(horizontalLayout_13, 5, 1, 1, 4);

    menuPositionResizeProportionallyCheckBox =
        named(new QCheckBox(tab), "menuPositionResizeProportionallyCheckBox");
    gridLayout_3->addWidget(menuPositionResizeProportionallyCheckBox, 6, 1, 1, 4);
    // The check box and its Reset button share one parent widget. Hiding or disabling that widget
    // affects both of them at once.
    menuPositionRememberLocationGroup = named(new QWidget(tab), "menuPositionRememberLocationGroup");
    horizontalLayout_2 = named(new QHBoxLayout(menuPositionRememberLocationGroup), "horizontalLayout_2");
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    menuPositionRememberMenuLocationCheckBox =
        named(new QCheckBox(menuPositionRememberLocationGroup), "menuPositionRememberMenuLocationCheckBox");
    menuPositionRememberMenuLocationCheckBox->setStyleSheet(QString::fromLatin1(rememberCheckBoxStyle));
    horizontalLayout_2->addWidget(menuPositionRememberMenuLocationCheckBox);
    horizontalLayout_2->addItem(new QSpacerItem(12, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    menuPositionResetRememberedLocationButton =
        named(new QPushButton(menuPositionRememberLocationGroup), "menuPositionResetRememberedLocationButton");
    horizontalLayout_2->addWidget(menuPositionResetRememberedLocationButton);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    gridLayout_3->addWidget(menuPositionRememberLocationGroup, 7, 1, 1, 4);
    gridLayout_3->addItem(verticalStretch(20), 8, 1);
}

// Each row pairs two colours: one in columns 1 and 2, another in columns 3 and 4. A colour with a
// plain caption always has a value, while one with a check box may be left undefined. In row 5 the
// text size takes the place of the first colour.
void Ui_QMenuEditorWindow::setupAppearancePage()
{
    QWidget *tab = menuSettingsColorTab;
    menuColorGridLayout = makeGrid(tab, "menuColorGridLayout");
    menuColorGridLayout->setHorizontalSpacing(16);
    menuColorGridLayout->setVerticalSpacing(8);
    menuColorGridLayout->setContentsMargins(0, 8, 0, 8);
    // The empty columns 0 and 5 share the spare width equally, which keeps the four columns of
    // controls centred on the page.
    menuColorGridLayout->setColumnStretch(0, 1);
    menuColorGridLayout->setColumnStretch(5, 1);
    auto checkBox = [tab](const char *name) { return named(new QCheckBox(tab), name); };

    menuColorOuterRingLabel = caption(tab, "menuColorOuterRingLabel");
    menuColorGridLayout->addWidget(menuColorOuterRingLabel, 0, 1);
    menuColorOuterRingButton = colorSwatch(tab, "menuColorOuterRingButton");
    menuColorGridLayout->addWidget(menuColorOuterRingButton, 0, 2);
    menuColorOuterRingSelectedCheckBox = checkBox("menuColorOuterRingSelectedCheckBox");
    menuColorGridLayout->addWidget(menuColorOuterRingSelectedCheckBox, 0, 3);
    menuColorOuterRingSelectedButton = colorSwatch(tab, "menuColorOuterRingSelectedButton");
    menuColorGridLayout->addWidget(menuColorOuterRingSelectedButton, 0, 4);

    menuColorInnerRingLabel = caption(tab, "menuColorInnerRingLabel");
    menuColorGridLayout->addWidget(menuColorInnerRingLabel, 1, 1);
    menuColorInnerRingButton = colorSwatch(tab, "menuColorInnerRingButton");
    menuColorGridLayout->addWidget(menuColorInnerRingButton, 1, 2);
    menuColorInnerRingSelectedCheckBox = checkBox("menuColorInnerRingSelectedCheckBox");
    menuColorGridLayout->addWidget(menuColorInnerRingSelectedCheckBox, 1, 3);
    menuColorInnerRingSelectedButton = colorSwatch(tab, "menuColorInnerRingSelectedButton");
    menuColorGridLayout->addWidget(menuColorInnerRingSelectedButton, 1, 4);

    menuColorCenterCheckBox = checkBox("menuColorCenterCheckBox");
    setPolicy(menuColorCenterCheckBox, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The minimum width gives column 1 room, so the swatches beside it do not move close to the
    // edge when the captions are short.
    menuColorCenterCheckBox->setMinimumWidth(140);
    menuColorGridLayout->addWidget(menuColorCenterCheckBox, 2, 1);
    menuColorCenterButton = colorSwatch(tab, "menuColorCenterButton");
    menuColorGridLayout->addWidget(menuColorCenterButton, 2, 2);
    menuColorCenterSelectedCheckBox = checkBox("menuColorCenterSelectedCheckBox");
    menuColorGridLayout->addWidget(menuColorCenterSelectedCheckBox, 2, 3);
    menuColorCenterSelectedButton = colorSwatch(tab, "menuColorCenterSelectedButton");
    menuColorGridLayout->addWidget(menuColorCenterSelectedButton, 2, 4);

    line_6 = horizontalLine(tab, "line_6");
    // Starts at column 1 and spans four columns, so the line is as wide as the controls and does
    // not run into the stretching columns at the sides.
    menuColorGridLayout->addWidget(line_6, 3, 1, 1, 4);

    menuColorDividerColorLabel = caption(tab, "menuColorDividerColorLabel");
    menuColorGridLayout->addWidget(menuColorDividerColorLabel, 4, 1);
    menuColorDividerButton = colorSwatch(tab, "menuColorDividerButton");
    menuColorGridLayout->addWidget(menuColorDividerButton, 4, 2);
    menuColorSubmenuCheckBox = checkBox("menuColorSubmenuCheckBox");
    // The text colour check box below has the same minimum width of 132, so column 3 keeps its
    // width when one of the two captions changes.
    menuColorSubmenuCheckBox->setMinimumWidth(132);
    menuColorGridLayout->addWidget(menuColorSubmenuCheckBox, 4, 3);
    menuColorSubmenuButton = colorSwatch(tab, "menuColorSubmenuButton");
    menuColorGridLayout->addWidget(menuColorSubmenuButton, 4, 4);

    menuColorTextSizeLabel = caption(tab, "menuColorTextSizeLabel");
    menuColorGridLayout->addWidget(menuColorTextSizeLabel, 5, 1);
    // A size of 0 cannot be entered, as the range starts at 1. The value 12 is what the field
    // shows until a menu's own size is put in.
    menuColorTextSizeSpinBox = spinBox(tab, "menuColorTextSizeSpinBox", 1, 999, 12);
    menuColorGridLayout->addWidget(menuColorTextSizeSpinBox, 5, 2);
    menuColorTextCheckBox = checkBox("menuColorTextCheckBox");
    menuColorTextCheckBox->setMinimumWidth(132);
    menuColorGridLayout->addWidget(menuColorTextCheckBox, 5, 3);
    menuColorTextButton = colorSwatch(tab, "menuColorTextButton");
    menuColorGridLayout->addWidget(menuColorTextButton, 5, 4);
    // An expanding spacer below the controls that spans all six columns, so its 8 pixels of width
    // do not weigh on any single column.
    menuColorGridLayout->addItem(new QSpacerItem(8, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 7, 0, 1, 6);
}

// Lays out the ways in which a menu opens without a click on another menu: with the project, by
// keystroke, by a hot corner or along with an application. The open and close conditions in rows
// 10 and 11 belong to the application named in row 8.
void Ui_QMenuEditorWindow::setupInvocationPage()
{
    QWidget *tab = menuSettingsInvocationTab;
    gridLayout_19 = makeGrid(tab, "gridLayout_19");
    gridLayout_19->setVerticalSpacing(0);
    gridLayout_19->setContentsMargins(12, 8, 12, 6);
    gridLayout_19->setColumnStretch(3, 1);
    // The vertical spacing of the grid is 0 and the odd rows hold the gaps, so the distances can
    // differ: 8 pixels between the settings, 4 in row 9 between the application and the conditions
    // that belong to it. A new setting needs an even row and a gap row of its own.
    for (int row : {1, 3, 5, 7})
        gridLayout_19->addItem(fixedGap(20, 8), row, 1);
    gridLayout_19->addItem(fixedGap(20, 4), 9, 1);
    auto checkBox = [tab](const char *name) { return named(new QCheckBox(tab), name); };
    auto keystrokeField = [tab](const char *name) {
        auto *field = named(new QtAdjustedKeystrokeLineEdit(tab), name);
        // A keystroke field takes the focus from a mouse click and not from the Tab key. The two
        // fields are accordingly absent from the chain in setupTabOrder.
        field->setFocusPolicy(Qt::ClickFocus);
        return field;
    };

    menuInvocationProjectOpenedCheckBox = checkBox("menuInvocationProjectOpenedCheckBox");
    gridLayout_19->addWidget(menuInvocationProjectOpenedCheckBox, 0, 1, 1, 4);
    label_42 = caption(tab, "label_42");
    gridLayout_19->addWidget(label_42, 2, 0);
    menuInvocationKeystrokeLineEdit = keystrokeField("menuInvocationKeystrokeLineEdit");
    gridLayout_19->addWidget(menuInvocationKeystrokeLineEdit, 2, 1, 1, 4);
    label_44 = caption(tab, "label_44");
    gridLayout_19->addWidget(label_44, 4, 0);
    menuInvocationPersistentKeystrokeLineEdit = keystrokeField("menuInvocationPersistentKeystrokeLineEdit");
    gridLayout_19->addWidget(menuInvocationPersistentKeystrokeLineEdit, 4, 1, 1, 4);
    label_41 = caption(tab, "label_41");
    gridLayout_19->addWidget(label_41, 6, 0);
    menuInvocationHotCornerComboBox = named(new QtAdjustedComboBox(tab), "menuInvocationHotCornerComboBox");
    gridLayout_19->addWidget(menuInvocationHotCornerComboBox, 6, 1, 1, 4);
    label_6 = caption(tab, "label_6");
    gridLayout_19->addWidget(label_6, 8, 0);
    menuInvocationApplicationLineEdit =
        named(new QtAdjustedCustomUndoLineEdit(tab), "menuInvocationApplicationLineEdit");
    // The path spans columns 1 to 3, and the stretch of column 3 set above gives it the spare
    // width. The Browse button in column 4 keeps its natural size.
    gridLayout_19->addWidget(menuInvocationApplicationLineEdit, 8, 1, 1, 3);
    menuInvocationApplicationBrowseButton =
        named(new QtAdjustedPushButton(tab), "menuInvocationApplicationBrowseButton");
    gridLayout_19->addWidget(menuInvocationApplicationBrowseButton, 8, 4);
    menuInvocationOpenLabel = caption(tab, "menuInvocationOpenLabel", false);
    gridLayout_19->addWidget(menuInvocationOpenLabel, 10, 1);
    menuInvocationOpenAtLaunchCheckBox = checkBox("menuInvocationOpenAtLaunchCheckBox");
    gridLayout_19->addWidget(menuInvocationOpenAtLaunchCheckBox, 10, 2);
    menuInvocationOpenWhenActiveCheckBox = checkBox("menuInvocationOpenWhenActiveCheckBox");
    // Spans the last two columns, so that its caption does not widen the column of the Browse
    // button. The matching check box in the row below does the same.
    gridLayout_19->addWidget(menuInvocationOpenWhenActiveCheckBox, 10, 3, 1, 2);
    menuInvocationCloseLabel = caption(tab, "menuInvocationCloseLabel", false);
    gridLayout_19->addWidget(menuInvocationCloseLabel, 11, 1);
    menuInvocationCloseOnExitCheckBox = checkBox("menuInvocationCloseOnExitCheckBox");
    gridLayout_19->addWidget(menuInvocationCloseOnExitCheckBox, 11, 2);
    menuInvocationCloseWhenInactiveCheckBox = checkBox("menuInvocationCloseWhenInactiveCheckBox");
    gridLayout_19->addWidget(menuInvocationCloseWhenInactiveCheckBox, 11, 3, 1, 2);
}

// Lays out what makes a menu close or stay open, in three sections between separator lines,
// followed by the desktop icon. Column 3 takes the spare width, so the Customize button stays
// close to its check box.
void Ui_QMenuEditorWindow::setupBehaviorPage(QMainWindow *window)
{
    QWidget *tab = menuSettingsBehaviorTab;
    gridLayout_6 = makeGrid(tab, "gridLayout_6");
    gridLayout_6->setHorizontalSpacing(0);
    const QMargins margins = gridLayout_6->contentsMargins();
    gridLayout_6->setContentsMargins(margins.left(), 8, margins.right(), 0);
    gridLayout_6->setColumnStretch(3, 1);
    auto checkBox = [tab](const char *name) { return named(new QCheckBox(tab), name); };
    auto radio = [tab](const char *name) { return named(new QRadioButton(tab), name); };

    menuBehaviorHideOnTouchOutsideCheckBox = checkBox("menuBehaviorHideOnTouchOutsideCheckBox");
    gridLayout_6->addWidget(menuBehaviorHideOnTouchOutsideCheckBox, 0, 0, 1, 4);
    line = horizontalLine(tab, "line");
    gridLayout_6->addWidget(line, 1, 0, 1, 4);
    menuBehaviorRemainVisibleAfterClickingButtonRadioButton =
        radio("menuBehaviorRemainVisibleAfterClickingButtonRadioButton");
    gridLayout_6->addWidget(menuBehaviorRemainVisibleAfterClickingButtonRadioButton, 2, 0, 1, 4);
    menuBehaviorHideAfterClickingButtonRadioButton = radio("menuBehaviorHideAfterClickingButtonRadioButton");
    gridLayout_6->addWidget(menuBehaviorHideAfterClickingButtonRadioButton, 3, 0, 1, 4);
    menuBehaviorHideAfterClickingSubmenuButtonRadioButton =
        radio("menuBehaviorHideAfterClickingSubmenuButtonRadioButton");
    gridLayout_6->addWidget(menuBehaviorHideAfterClickingSubmenuButtonRadioButton, 4, 0, 1, 4);
    line_3 = horizontalLine(tab, "line_3");
    gridLayout_6->addWidget(line_3, 5, 0, 1, 4);
    menuBehaviorInvokeWhenMenuVisibleCheckBox = checkBox("menuBehaviorInvokeWhenMenuVisibleCheckBox");
    gridLayout_6->addWidget(menuBehaviorInvokeWhenMenuVisibleCheckBox, 6, 0, 1, 4);
    // This grid has no parent widget, because the page already has its layout. It becomes part of
    // that layout through addLayout, and its combo box still belongs to the page.
    gridLayout_8 = named(new QGridLayout(), "gridLayout_8");
    const QMargins innerMargins = gridLayout_8->contentsMargins();
    // The left margin of 18 indents the combo box below the check box it depends on. The other
    // three margins are read back and stay as they are.
    gridLayout_8->setContentsMargins(18, innerMargins.top(), innerMargins.right(), innerMargins.bottom());
    menuBehaviorOtherMenuComboBox = named(new QtAdjustedComboBox(tab), "menuBehaviorOtherMenuComboBox");
    gridLayout_8->addWidget(menuBehaviorOtherMenuComboBox, 0, 0);
    gridLayout_6->addLayout(gridLayout_8, 8, 0, 1, 4);
    line_4 = horizontalLine(tab, "line_4");
    gridLayout_6->addWidget(line_4, 9, 0, 1, 4);
    menuBehaviorClosesToDesktopIconCheckBox = checkBox("menuBehaviorClosesToDesktopIconCheckBox");
    gridLayout_6->addWidget(menuBehaviorClosesToDesktopIconCheckBox, 10, 0);
    // The horizontal spacing of this grid is 0, so the distance between the check box and its
    // button needs a spacer in a column of its own.
    gridLayout_6->addItem(fixedGap(12, 5), 10, 1);
    menuBehaviorClosesToDesktopIconCustomizeButton =
        named(new QPushButton(tab), "menuBehaviorClosesToDesktopIconCustomizeButton");
    gridLayout_6->addWidget(menuBehaviorClosesToDesktopIconCustomizeButton, 10, 2);
    gridLayout_6->addItem(verticalStretch(20), 11, 0, 1, 3);

    // Makes the three choices exclude each other. None of them is checked here, so the page shows
    // no choice until one is set. The automatic identifiers follow the order of joining: -2 for
    // submenu buttons, -3 for any button, -4 for staying open.
    menuBehaviorAfterButtonClickButtonGroup = named(new QButtonGroup(window), "menuBehaviorAfterButtonClickButtonGroup");
    menuBehaviorAfterButtonClickButtonGroup->addButton(menuBehaviorHideAfterClickingSubmenuButtonRadioButton);
    menuBehaviorAfterButtonClickButtonGroup->addButton(menuBehaviorHideAfterClickingButtonRadioButton);
    menuBehaviorAfterButtonClickButtonGroup->addButton(menuBehaviorRemainVisibleAfterClickingButtonRadioButton);
}

// The whole page is one text field. setupButtonSide copies the font of this field, so this method
// has to run before it.
void Ui_QMenuEditorWindow::setupInfoPage()
{
    verticalLayout_8 = named(new QVBoxLayout(menuSettingsInfoTab), "verticalLayout_8");
    verticalLayout_8->setContentsMargins(8, 8, 8, 8);
    menuInfoTextEdit = named(new QtCustomUndoPlainTextEdit(menuSettingsInfoTab), "menuInfoTextEdit");
    // A tab widget makes room for its largest page. Ignoring the size hint in both directions
    // keeps the text field from deciding that size, while it still fills the page it gets.
    setPolicy(menuInfoTextEdit, QSizePolicy::Ignored, QSizePolicy::Ignored);
    // Where this family is not installed, Qt picks another font in its place.
    QFont font(QStringLiteral("Courier New"));
    font.setPointSize(12);
    menuInfoTextEdit->setFont(font);
    verticalLayout_8->addWidget(menuInfoTextEdit);
}

// Fills the right half: the button selector in row 0 and below it a scrolling panel with the
// Label, Appearance, Macro and Info boxes. The member of each group box must be set before its
// setup method runs, as that method reads its parent from the member.
void Ui_QMenuEditorWindow::setupButtonSide()
{
    buttonSettingsWidget = named(new QWidget(mainSplitter), "buttonSettingsWidget");
    setPolicy(buttonSettingsWidget, QSizePolicy::Minimum, QSizePolicy::Minimum);
    gridLayout_7 = makeGrid(buttonSettingsWidget, "gridLayout_7");
    gridLayout_7->setHorizontalSpacing(8);
    gridLayout_7->setVerticalSpacing(9);
    gridLayout_7->setContentsMargins(6, 0, 0, 0);
    gridLayout_7->setColumnStretch(1, 1);

    label_2 = caption(buttonSettingsWidget, "label_2", false);
    setPolicy(label_2, QSizePolicy::Minimum, QSizePolicy::Preferred);
    gridLayout_7->addWidget(label_2, 0, 0);
    buttonComboBox = named(new QObservableComboBox(buttonSettingsWidget), "buttonComboBox");
    // The entries contain button texts of any length. Together with the size policy and the
    // minimum length below, the width of the box is based on 4 characters and not on its longest
    // entry, so a long text cannot widen the panel.
    setPolicy(buttonComboBox, QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    // Qt 5.15 deprecates this policy, but the form keeps its sizing.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    buttonComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLength);
    QT_WARNING_POP
    buttonComboBox->setMinimumContentsLength(4);
    gridLayout_7->addWidget(buttonComboBox, 0, 1);
    buttonOptionsMenuButton = named(new QtAdjustedPushButton(buttonSettingsWidget), "buttonOptionsMenuButton");
    // A fixed size keeps the button's width when its text is translated, so the selector beside it
    // gets all the spare width of the row through column 1.
    buttonOptionsMenuButton->setFixedSize(72, 32);
    buttonOptionsMenuButton->setStyleSheet(QString::fromLatin1(menuButtonStyle));
    gridLayout_7->addWidget(buttonOptionsMenuButton, 0, 2);

    buttonSettingsGroupBox = named(new QGroupBox(buttonSettingsWidget), "buttonSettingsGroupBox");
    buttonSettingsGroupBox->setMinimumHeight(80);
    verticalLayout_3 = named(new QVBoxLayout(buttonSettingsGroupBox), "verticalLayout_3");
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(8, 0, 0, 8);
    buttonSettingsScrollArea = named(new QScrollArea(buttonSettingsGroupBox), "buttonSettingsScrollArea");
    // The scroll area stays out of the tab order, so the Tab key goes from the Edit button
    // directly to the first control inside.
    buttonSettingsScrollArea->setFocusPolicy(Qt::NoFocus);
    buttonSettingsScrollArea->setFrameShape(QFrame::NoFrame);
    // Without a horizontal bar, contents that are too wide would be cut off and could not be
    // reached. Controls with text of unknown length must therefore not demand width, which is why
    // the macro button ignores its size hint and the information labels wrap.
    buttonSettingsScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    buttonSettingsScrollArea->setWidgetResizable(true);
    buttonSettingsScrollArea->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    buttonSettingsScrollAreaWidgetContents = named(new QWidget(), "buttonSettingsScrollAreaWidgetContents");
    // The selector in this style sheet matches the object name given in the line above.
    buttonSettingsScrollAreaWidgetContents->setStyleSheet(QString::fromLatin1(buttonSettingsBackgroundStyle));
    gridLayout_4 = makeGrid(buttonSettingsScrollAreaWidgetContents, "gridLayout_4");
    gridLayout_4->setVerticalSpacing(0);
    gridLayout_4->setContentsMargins(0, 4, 8, 0);
    QWidget *contents = buttonSettingsScrollAreaWidgetContents;

    // The boxes stand in rows 2, 6, 8 and 10, separated by gaps in rows 1, 4, 7 and 9. Rows 3 and
    // 5 hold nothing and have no height, since the vertical spacing is 0.
    buttonAppearanceEnabledCheckBox = named(new QCheckBox(contents), "buttonAppearanceEnabledCheckBox");
    gridLayout_4->addWidget(buttonAppearanceEnabledCheckBox, 0, 0);
    gridLayout_4->addItem(fixedGap(20, 6), 1, 0);
    buttonSettingsLabelGroupBox = named(new QGroupBox(contents), "buttonSettingsLabelGroupBox");
    setupLabelGroupBox();
    gridLayout_4->addWidget(buttonSettingsLabelGroupBox, 2, 0);
    gridLayout_4->addItem(fixedGap(20, 4), 4, 0);
    buttonSettingsAppearanceGroupBox = named(new QGroupBox(contents), "buttonSettingsAppearanceGroupBox");
    setupAppearanceGroupBox();
    gridLayout_4->addWidget(buttonSettingsAppearanceGroupBox, 6, 0);
    gridLayout_4->addItem(fixedGap(20, 4), 7, 0);
    // This box is of a type of its own because a macro can be dropped onto it, which
    // on_buttonSettingsMacroGroupBox_macroDropped handles. Its title stays empty until
    // retranslateUi sets it.
    buttonSettingsMacroGroupBox = named(new QtMacroGroupBox(QString(), contents), "buttonSettingsMacroGroupBox");
    setupMacroGroupBox();
    gridLayout_4->addWidget(buttonSettingsMacroGroupBox, 8, 0);
    gridLayout_4->addItem(fixedGap(20, 4), 9, 0);
    buttonSettingsInfoGroupBox = named(new QGroupBox(contents), "buttonSettingsInfoGroupBox");
    gridLayout_5 = makeGrid(buttonSettingsInfoGroupBox, "gridLayout_5");
    gridLayout_5->setContentsMargins(8, 8, 8, 8);
    buttonInfoTextEdit = named(new QtCustomUndoPlainTextEdit(buttonSettingsInfoGroupBox), "buttonInfoTextEdit");
    // The expanding height lets this field take the room that is left in the panel, which the
    // other boxes do not ask for.
    setPolicy(buttonInfoTextEdit, QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Both description fields look the same because the font is copied from the one on the Info
    // page. The menu side has to be built by now, or there would be no field to copy from.
    buttonInfoTextEdit->setFont(menuInfoTextEdit->font());
    gridLayout_5->addWidget(buttonInfoTextEdit, 0, 0);
    gridLayout_4->addWidget(buttonSettingsInfoGroupBox, 10, 0);

    // All boxes are in the contents' layout before the scroll area takes the widget over, for the
    // same reason as with the preview.
    buttonSettingsScrollArea->setWidget(buttonSettingsScrollAreaWidgetContents);
    verticalLayout_3->addWidget(buttonSettingsScrollArea);
    gridLayout_7->addWidget(buttonSettingsGroupBox, 1, 0, 1, 3);
    mainSplitter->addWidget(buttonSettingsWidget);
}

// Fills the Label box: text, colour, size, alignment and the place of the label. Colour and size
// carry a check box in place of a caption, because a button may leave them to the menu's settings.
// The grid starts at row 1, and the empty row 0 takes no height.
void Ui_QMenuEditorWindow::setupLabelGroupBox()
{
    QGroupBox *box = buttonSettingsLabelGroupBox;
    gridLayout_11 = makeGrid(box, "gridLayout_11");
    gridLayout_11->setHorizontalSpacing(12);
    gridLayout_11->setVerticalSpacing(8);
    gridLayout_11->setContentsMargins(8, 8, 8, 8);

    buttonAppearanceLabelLabel = caption(box, "buttonAppearanceLabelLabel");
    gridLayout_11->addWidget(buttonAppearanceLabelLabel, 1, 0);
    buttonAppearanceLabelLineEdit = named(new QtAdjustedCustomUndoLineEdit(box), "buttonAppearanceLabelLineEdit");
    gridLayout_11->addWidget(buttonAppearanceLabelLineEdit, 1, 1, 1, 3);
    buttonAppearanceTextColorCheckBox = named(new QCheckBox(box), "buttonAppearanceTextColorCheckBox");
    setPolicy(buttonAppearanceTextColorCheckBox, QSizePolicy::Fixed, QSizePolicy::Fixed);
    gridLayout_11->addWidget(buttonAppearanceTextColorCheckBox, 2, 0);
    // The call assigns widget_6 and its layout through references, so the holder can be put into
    // the grid only after it. The holder is fixed here, so the colour column stays no wider than
    // its other fields need.
    buttonAppearanceTextColorButton = heldColorSwatch(box, widget_6, verticalLayout_25, "widget_6",
                                                      "verticalLayout_25", "buttonAppearanceTextColorButton",
                                                      QSizePolicy::Fixed);
    gridLayout_11->addWidget(widget_6, 2, 1);
    buttonAppearanceTextSizeCheckBox = named(new QCheckBox(box), "buttonAppearanceTextSizeCheckBox");
    setPolicy(buttonAppearanceTextSizeCheckBox, QSizePolicy::Maximum, QSizePolicy::Fixed);
    gridLayout_11->addWidget(buttonAppearanceTextSizeCheckBox, 3, 0);
    // Has the same limits as the menu's text size, 1 to 999, so any size that the menu can have
    // can also be given to a single button.
    buttonAppearanceTextSizeSpinBox = spinBox(box, "buttonAppearanceTextSizeSpinBox", 1, 999, 1);
    gridLayout_11->addWidget(buttonAppearanceTextSizeSpinBox, 3, 1);
    buttonAppearanceTextAlignmentLabel = caption(box, "buttonAppearanceTextAlignmentLabel");
    gridLayout_11->addWidget(buttonAppearanceTextAlignmentLabel, 4, 0);
    buttonAppearanceTextAlignmentComboBox =
        named(new QtAdjustedComboBox(box), "buttonAppearanceTextAlignmentComboBox");
    gridLayout_11->addWidget(buttonAppearanceTextAlignmentComboBox, 4, 1);
    buttonAppearanceLabelNextToIconCheckBox = named(new QCheckBox(box), "buttonAppearanceLabelNextToIconCheckBox");
    // Has no caption of its own and spans columns 1 to 3, which lines it up with the fields above.
    gridLayout_11->addWidget(buttonAppearanceLabelNextToIconCheckBox, 5, 1, 1, 3);
}

// Fills the Appearance box in four columns, two pairs of caption and control per row: the regular
// state on the left and the selected or pressed state on the right, where there is one. Row 1 is
// empty.
void Ui_QMenuEditorWindow::setupAppearanceGroupBox()
{
    QGroupBox *box = buttonSettingsAppearanceGroupBox;
    gridLayout_10 = makeGrid(box, "gridLayout_10");
    gridLayout_10->setHorizontalSpacing(12);
    gridLayout_10->setVerticalSpacing(8);
    gridLayout_10->setContentsMargins(8, 8, 8, 8);

    buttonAppearanceColorCheckBox = named(new QCheckBox(box), "buttonAppearanceColorCheckBox");
    setPolicy(buttonAppearanceColorCheckBox, QSizePolicy::Maximum, QSizePolicy::Fixed);
    gridLayout_10->addWidget(buttonAppearanceColorCheckBox, 0, 0);
    // The expanding holder lets this column and that of the selected colour share the free width,
    // while the swatches themselves stay 48 pixels wide.
    buttonAppearanceColorButton = heldColorSwatch(box, widget_3, verticalLayout_10, "widget_3", "verticalLayout_10",
                                                  "buttonAppearanceColorButton", QSizePolicy::Expanding);
    gridLayout_10->addWidget(widget_3, 0, 1);
    buttonAppearanceSelectedColorCheckBox = named(new QCheckBox(box), "buttonAppearanceSelectedColorCheckBox");
    setPolicy(buttonAppearanceSelectedColorCheckBox, QSizePolicy::Preferred, QSizePolicy::Fixed);
    gridLayout_10->addWidget(buttonAppearanceSelectedColorCheckBox, 0, 2);
    buttonAppearanceSelectedColorButton =
        heldColorSwatch(box, widget_5, verticalLayout_13, "widget_5", "verticalLayout_13",
                        "buttonAppearanceSelectedColorButton", QSizePolicy::Expanding);
    gridLayout_10->addWidget(widget_5, 0, 3);

    buttonAppearanceIconLabel = caption(box, "buttonAppearanceIconLabel");
    gridLayout_10->addWidget(buttonAppearanceIconLabel, 2, 0);
    // The icon is drawn at 24 pixels, while the two background images below use 38, so they fill
    // nearly the whole button.
    buttonAppearanceIconButton = imageButton(box, "buttonAppearanceIconButton", 24);
    gridLayout_10->addWidget(buttonAppearanceIconButton, 2, 1);
    buttonAppearanceSubmenuIndicatorCheckBox = named(new QCheckBox(box), "buttonAppearanceSubmenuIndicatorCheckBox");
    gridLayout_10->addWidget(buttonAppearanceSubmenuIndicatorCheckBox, 2, 2, 1, 2);

    buttonAppearanceBackgroundLabel = caption(box, "buttonAppearanceBackgroundLabel");
    gridLayout_10->addWidget(buttonAppearanceBackgroundLabel, 3, 0);
    buttonAppearanceBackgroundButton = imageButton(box, "buttonAppearanceBackgroundButton", 38);
    gridLayout_10->addWidget(buttonAppearanceBackgroundButton, 3, 1);
    buttonAppearanceBackgroundPressedCheckBox =
        named(new QCheckBox(box), "buttonAppearanceBackgroundPressedCheckBox");
    gridLayout_10->addWidget(buttonAppearanceBackgroundPressedCheckBox, 3, 2);
    buttonAppearanceBackgroundPressedButton = imageButton(box, "buttonAppearanceBackgroundPressedButton", 38);
    gridLayout_10->addWidget(buttonAppearanceBackgroundPressedButton, 3, 3);

    buttonAppearanceBackgroundSizeLabel = caption(box, "buttonAppearanceBackgroundSizeLabel");
    gridLayout_10->addWidget(buttonAppearanceBackgroundSizeLabel, 4, 0);
    buttonAppearanceBackgroundSizeComboBox = named(new QComboBox(box), "buttonAppearanceBackgroundSizeComboBox");
    gridLayout_10->addWidget(buttonAppearanceBackgroundSizeComboBox, 4, 1, 1, 2);
    buttonAppearanceBackgroundSizeAdjustmentSpinBox =
        named(new QtAdjustedCustomUndoDoubleSpinBox(box), "buttonAppearanceBackgroundSizeAdjustmentSpinBox");
    buttonAppearanceBackgroundSizeAdjustmentSpinBox->setFixedWidth(72);
    buttonAppearanceBackgroundSizeAdjustmentSpinBox->setDecimals(1);
    // The limits are symmetrical and have one decimal, like the display. An arrow moves the value
    // by 5, from the starting 99.9 down to 94.9, and stops at the limits: another step up from
    // 99.9 changes nothing.
    buttonAppearanceBackgroundSizeAdjustmentSpinBox->setRange(-99.9, 99.9);
    buttonAppearanceBackgroundSizeAdjustmentSpinBox->setSingleStep(5.0);
    buttonAppearanceBackgroundSizeAdjustmentSpinBox->setValue(99.9);
    gridLayout_10->addWidget(buttonAppearanceBackgroundSizeAdjustmentSpinBox, 4, 3);
}

// Fills the Macro box: the kind of click, the action chosen for it, whether it repeats, and
// details about the action. Column 0 holds the captions and column 1 the controls, which take the
// spare width.
void Ui_QMenuEditorWindow::setupMacroGroupBox()
{
    QGroupBox *box = buttonSettingsMacroGroupBox;
    gridLayout_9 = makeGrid(box, "gridLayout_9");
    gridLayout_9->setHorizontalSpacing(12);
    gridLayout_9->setContentsMargins(8, 8, 8, 8);

    label_3 = caption(box, "label_3");
    setPolicy(label_3, QSizePolicy::Minimum, QSizePolicy::Preferred);
    // The minimum width of 81 keeps the caption column steady when the longer captions of the rows
    // below are hidden.
    label_3->setMinimumWidth(81);
    gridLayout_9->addWidget(label_3, 0, 0);
    buttonActionClickComboBox = named(new QtAdjustedComboBox(box), "buttonActionClickComboBox");
    setPolicy(buttonActionClickComboBox, QSizePolicy::Expanding, QSizePolicy::Fixed);
    gridLayout_9->addWidget(buttonActionClickComboBox, 0, 1);
    label_4 = caption(box, "label_4");
    setPolicy(label_4, QSizePolicy::Minimum, QSizePolicy::Preferred);
    gridLayout_9->addWidget(label_4, 1, 0);
    buttonActionMacroActionMenuButton = named(new QtElidedButton(box), "buttonActionMacroActionMenuButton");
    // The text is the name of an action and can be of any length. With its width ignored, the
    // button takes what the column offers and shortens its text instead of widening the panel.
    setPolicy(buttonActionMacroActionMenuButton, QSizePolicy::Ignored, QSizePolicy::Fixed);
    buttonActionMacroActionMenuButton->setFixedHeight(35);
    buttonActionMacroActionMenuButton->setStyleSheet(QString::fromLatin1(leftAlignedButtonStyle));
    gridLayout_9->addWidget(buttonActionMacroActionMenuButton, 1, 1);
    buttonActionRepeatsWhilePressedCheckBox = named(new QCheckBox(box), "buttonActionRepeatsWhilePressedCheckBox");
    setPolicy(buttonActionRepeatsWhilePressedCheckBox, QSizePolicy::Expanding, QSizePolicy::Fixed);
    gridLayout_9->addWidget(buttonActionRepeatsWhilePressedCheckBox, 2, 1);
    buttonActionOpenMenuLabel = caption(box, "buttonActionOpenMenuLabel");
    setPolicy(buttonActionOpenMenuLabel, QSizePolicy::Minimum, QSizePolicy::Preferred);
    gridLayout_9->addWidget(buttonActionOpenMenuLabel, 3, 0);
    buttonActionOpenMenuNameLabel = caption(box, "buttonActionOpenMenuNameLabel", false);
    setPolicy(buttonActionOpenMenuNameLabel, QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A menu's name can be long too, and this label has no elision, so it wraps onto further
    // lines.
    buttonActionOpenMenuNameLabel->setWordWrap(true);
    gridLayout_9->addWidget(buttonActionOpenMenuNameLabel, 3, 1);

    // The path and description sit in grey information frames.
    QPalette information;
    // Sets up the greys for all three colour groups, as a role set for one group does not carry
    // over to the others. The text is 128, or 127 when disabled, on a background of 244. Roles
    // that are not named here still come from the inherited palette.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        information.setColor(group, QPalette::WindowText, disabled ? QColor(127, 127, 127) : QColor(128, 128, 128));
        for (QPalette::ColorRole role : {QPalette::Button, QPalette::Base, QPalette::Window})
            information.setColor(group, role, QColor(244, 244, 244));
    }
    // Builds one caption with its framed label and hands all four objects back through references
    // to the form's members. The palette is captured by reference, which is fine as the lambda is
    // called within this method alone. The caller puts caption and frame into the grid.
    auto infoFrame = [box, &information](const char *captionName, const char *frameName, const char *layoutName,
                                         const char *labelName, QLabel *&captionLabel, QFrame *&frame,
                                         QVBoxLayout *&layout, QLabel *&label) {
        captionLabel = caption(box, captionName);
        // The caption does not grow beyond its natural height, so it stays beside a frame whose
        // text wraps over several lines instead of stretching along with it.
        setPolicy(captionLabel, QSizePolicy::Minimum, QSizePolicy::Maximum);
        frame = named(new QFrame(box), frameName);
        setPolicy(frame, QSizePolicy::Expanding, QSizePolicy::Preferred);
        frame->setStyleSheet(QString::fromLatin1(informationFrameStyle));
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Raised);
        layout = named(new QVBoxLayout(frame), layoutName);
        layout->setContentsMargins(8, 8, 8, 8);
        label = caption(frame, labelName, false);
        setPolicy(label, QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Wrapping makes the height of the label depend on its width. It is switched on after
        // setPolicy, so the trait is set on the final policy.
        label->setWordWrap(true);
        label->setPalette(information);
        layout->addWidget(label);
    };
    infoFrame("buttonActionMacroActionInfo1Label", "buttonActionPathLabelFrame", "verticalLayout",
              "buttonActionPathLabel", buttonActionMacroActionInfo1Label, buttonActionPathLabelFrame, verticalLayout,
              buttonActionPathLabel);
    // Starts as a copy of the shared palette, so the background and the WindowText greys stay, and
    // then changes the Text role alone.
    QPalette path = information;
    path.setColor(QPalette::Active, QPalette::Text, QColor(178, 178, 178));
    path.setColor(QPalette::Inactive, QPalette::Text, QColor(178, 178, 178));
    path.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
    // Replaces the palette that infoFrame has just set on this label. It has to come after that
    // call, which is what creates the label.
    buttonActionPathLabel->setPalette(path);
    gridLayout_9->addWidget(buttonActionMacroActionInfo1Label, 4, 0);
    gridLayout_9->addWidget(buttonActionPathLabelFrame, 4, 1);
    infoFrame("buttonActionMacroActionInfo2Label", "buttonActionDescriptionLabelFrame", "verticalLayout_5",
              "buttonActionDescriptionLabel", buttonActionMacroActionInfo2Label, buttonActionDescriptionLabelFrame,
              verticalLayout_5, buttonActionDescriptionLabel);
    gridLayout_9->addWidget(buttonActionMacroActionInfo2Label, 5, 0);
    gridLayout_9->addWidget(buttonActionDescriptionLabelFrame, 5, 1);

    buttonActionOpenEditorButton = named(new QtAdjustedPushButton(box), "buttonActionOpenEditorButton");
    // Stands in the control column, below the details of the macro that it opens.
    gridLayout_9->addWidget(buttonActionOpenEditorButton, 6, 1);
}

// Sets the order of the Tab key by linking each widget to the one before it. The order follows the
// look of the window: menu side page by page, then the button side from top to bottom. A widget
// added to the form needs an entry here, or its place comes from the order of creation.
void Ui_QMenuEditorWindow::setupTabOrder(QMainWindow *window)
{
    // The first part ends before the position fields, whose radio buttons the loop below takes
    // from their frames, so that they need not be listed one by one.
    QList<QWidget *> chain = {
        menuComboBox, menuEditMenuButton, buttonNumberButton, menuPreviewScrollArea, menuSettingsTabWidget,
        menuShapeComboBox, menuShapeRingsComboBox, menuShapeButtonsComboBox, menuShapeSizeSpinBox,
        menuShapeColumnsSpinBox, menuShapeRowsSpinBox, menuShapeWidthSpinBox, menuShapeHeightSpinBox,
        menuPositionComboBox, menuPositionDisplayComboBox, menuPositionTargetMenuComboBox};
    for (QFrame *frame : {menuPositionDisplayLocationFrame, menuPositionAnchorFrame, menuPositionTargetAnchorFrame}) {
        // The frame's layout holds the buttons row by row, in cell order.
        QLayout *grid = frame->layout();
        // Each frame's layout contains nothing but its nine radio buttons, so every item has a
        // widget and the three frames add 27 entries. A spacer in one of these layouts would put a
        // null pointer into the chain.
        for (int i = 0; i < grid->count(); ++i)
            chain.append(grid->itemAt(i)->widget());
    }
    // Continues with the offset fields. From here the order of the entries is the order in which
    // the Tab key visits them, so an entry must be moved when its widget moves in the layout.
    chain << menuPositionXLineEdit << menuPositionYLineEdit << menuPositionPositionButton
          << menuPositionResizeProportionallyCheckBox << menuColorOuterRingButton
          << menuColorOuterRingSelectedCheckBox << menuColorOuterRingSelectedButton << menuColorInnerRingButton
          << menuColorInnerRingSelectedCheckBox << menuColorInnerRingSelectedButton << menuColorCenterCheckBox
          << menuColorCenterButton << menuColorCenterSelectedCheckBox << menuColorCenterSelectedButton
          << menuColorDividerButton << menuColorSubmenuCheckBox << menuColorSubmenuButton
          << menuColorTextSizeSpinBox << menuColorTextCheckBox << menuColorTextButton
          << menuInvocationProjectOpenedCheckBox << menuInvocationHotCornerComboBox
          << menuInvocationApplicationLineEdit << menuInvocationApplicationBrowseButton
          << menuInvocationOpenAtLaunchCheckBox << menuInvocationOpenWhenActiveCheckBox
          << menuInvocationCloseOnExitCheckBox << menuInvocationCloseWhenInactiveCheckBox
          << menuBehaviorHideOnTouchOutsideCheckBox << menuBehaviorRemainVisibleAfterClickingButtonRadioButton
          << menuBehaviorHideAfterClickingButtonRadioButton << menuBehaviorHideAfterClickingSubmenuButtonRadioButton
          << menuBehaviorInvokeWhenMenuVisibleCheckBox << menuBehaviorOtherMenuComboBox
          << menuBehaviorClosesToDesktopIconCheckBox << menuBehaviorClosesToDesktopIconCustomizeButton
          << menuInfoTextEdit << buttonComboBox << buttonOptionsMenuButton << buttonAppearanceEnabledCheckBox
          << buttonAppearanceLabelLineEdit << buttonAppearanceTextColorCheckBox << buttonAppearanceTextColorButton
          << buttonAppearanceTextSizeCheckBox << buttonAppearanceTextSizeSpinBox
          << buttonAppearanceTextAlignmentComboBox << buttonAppearanceLabelNextToIconCheckBox
          << buttonAppearanceColorCheckBox << buttonAppearanceColorButton << buttonAppearanceSelectedColorCheckBox
          << buttonAppearanceSelectedColorButton << buttonAppearanceIconButton
          << buttonAppearanceSubmenuIndicatorCheckBox << buttonAppearanceBackgroundButton
          << buttonAppearanceBackgroundPressedCheckBox << buttonAppearanceBackgroundPressedButton
          << buttonAppearanceBackgroundSizeComboBox << buttonAppearanceBackgroundSizeAdjustmentSpinBox
          << buttonActionClickComboBox << buttonActionMacroActionMenuButton
          << buttonActionRepeatsWhilePressedCheckBox << buttonActionOpenEditorButton << buttonInfoTextEdit;
    // Qt moves a widget without the children that follow it in the chain
    // (the viewports of the text editors), which may split the chain; a
    // second pass joins what the first left apart.
    for (int pass = 0; pass < 2; ++pass) {
        // Starts at 1, because each step links a widget to its predecessor. Going from front to
        // back matters: for A, B, C first B is put after A and then C after B, so each link starts
        // from a widget that is already in place.
        for (int i = 1; i < chain.size(); ++i)
            QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
    }
    // The links are made between the widgets themselves, so the window is not needed.
    Q_UNUSED(window);
}

// Sets every visible text of the form and can be called again. Texts are replaced, but the combo
// boxes are refilled and go back to their first entry, and labels that show data lose it. After a
// later call the window's refresh methods have to bring the current values back.
void Ui_QMenuEditorWindow::retranslateUi(QMainWindow *window)
{
    window->setWindowTitle(tr("Quintaro"));

    // Menu side.
    label_7->setText(tr("Current menu:"));
    menuComboBox->setToolTip(tr("Selects which menu to edit"));
    menuEditMenuButton->setText(tr("Edit"));
    buttonNumberButton->setToolTip(
        rich("When pressed, temporarily draws the each button's number over the menu preview."));
    buttonNumberButton->setText(tr("#"));
    // The titles stand in the order in which setupMenuSide creates the pages. A new page needs its
    // title at the same position here and a higher bound in the array and in the loop.
    const char *const tabTitles[6] = {"Shape", "Position", "Appearance", "Invocation", "Behaviour", "Info"};
    for (int i = 0; i < 6; ++i)
        menuSettingsTabWidget->setTabText(i, tr(tabTitles[i]));

    // Shape page.
    label_52->setText(tr("Shape:"));
    // The dashes are entries too and count in the index that the activated slot gets: 0 is the
    // full circle, 2 to 5 are the half circles, 7 to 10 the quarter circles and 12 is the
    // rectangle, with separators at 1, 6 and 11. Inserting an entry shifts everything after it.
    setComboItems(menuShapeComboBox,
                  {tr("Full circle"), tr("---"), tr("Half circle on left"), tr("Half circle on right"),
                   tr("Half circle on top"), tr("Half circle on bottom"), tr("---"),
                   tr("Quarter circle in top left"), tr("Quarter circle in top right"),
                   tr("Quarter circle in bottom left"), tr("Quarter circle in bottom right"), tr("---"),
                   tr("Rectangular")});
    menuShapeComboBox->setToolTip(rich("Selects the shape of the menu"));
    menuShapeRingsLabel->setText(tr("Rings:"));
    // The slot of this box gets the index, which is one less than the number of rings: index 1
    // stands for 2 rings.
    setComboItems(menuShapeRingsComboBox, {tr("1"), tr("2")});
    menuShapeRingsComboBox->setToolTip(rich("Selects how many rings a radial menu will have"));
    menuShapeButtonsPerRingLabel->setText(tr("Buttons / Ring:"));
    // Here the slot gets the text and not the index, so a translation has to leave the entries
    // readable as numbers. Index 0 stands for 4 buttons and index 4 for 8.
    setComboItems(menuShapeButtonsComboBox, {tr("4"), tr("5"), tr("6"), tr("7"), tr("8")});
    menuShapeButtonsComboBox->setToolTip(rich("Selects how many buttons each ring of the radial menu will have"));
    menuShapeDiameterLabel->setText(tr("Diameter:"));
    menuShapeSizeSpinBox->setToolTip(rich("Specifies the diameter of the radial menu in screen pixels"));
    menuShapeColumnsLabel->setText(tr("Columns:"));
    menuShapeColumnsSpinBox->setToolTip(rich("Specifies how many columns of buttons a rectangular menu will have"));
    menuShapeRowsLabel->setText(tr("Rows:"));
    menuShapeRowsSpinBox->setToolTip(rich("Specifies how many rows of buttons a rectangular menu will have"));
    menuShapeWidthLabel->setText(tr("Width:"));
    menuShapeWidthSpinBox->setToolTip(rich("Specifies the width of the rectangular menu in screen pixels"));
    menuShapeHeightLabel->setText(tr("Height:"));
    menuShapeHeightSpinBox->setToolTip(rich("Specifies the height of the rectangular menu in screen pixels"));

    // Position page.
    label_16->setText(tr("Position when opened:"));
    // The slot gets the index: 0 for the mouse location, 1 for a place on a display, 2 for a place
    // relative to another menu.
    setComboItems(menuPositionComboBox,
                  {tr("Mouse location"), tr("Position on display"), tr("Relative to another menu")});
    menuPositionComboBox->setToolTip(rich("Chooses what position on screen the menu will appear when opened"));
    // Sets the one entry that does not depend on the displays connected. Any further entries that
    // were in the box are removed by this refill.
    setComboItems(menuPositionDisplayComboBox, {tr("Display containing mouse")});
    menuPositionDisplayComboBox->setToolTip(rich("Chooses which display the menu will appear on when opened"));
    menuPositionTargetMenuLabel->setText(tr("Target menu:"));
    menuPositionDisplayLocationLabel->setText(tr("Display location:"));
    menuPositionAnchorLabel->setText(tr("Anchor position:"));
    menuPositionTargetLocationLabel->setText(tr("Target menu anchor:"));
    label_5->setText(tr("Offset:"));
    // Both offset fields share one tip, since it describes the X and the Y axis together.
    const QString offsetTip = rich("When the menu is opened, offsets the position of the menu a specific number of "
                                   "screen pixels along the X and Y axes");
    menuPositionXLineEdit->setToolTip(offsetTip);
    menuPositionXLineEdit->setPlaceholderText(tr("X"));
    menuPositionYLineEdit->setToolTip(offsetTip);
    menuPositionYLineEdit->setPlaceholderText(tr("Y"));
    menuPositionPositionButton->setToolTip(
        rich("Select an X and Y offset value by visually positioning the menu on screen"));
    menuPositionPositionButton->setText(tr("Position"));
    menuPositionResizeProportionallyCheckBox->setText(tr("Resize menu proportionally to target menu"));
    menuPositionRememberMenuLocationCheckBox->setText(tr("Remember menu location if moved"));
    menuPositionResetRememberedLocationButton->setText(tr("Reset"));

    // Appearance page.
    menuColorOuterRingLabel->setText(tr("Outer colour:"));
    // This swatch has three meanings, depending on the shape: the outer ring, the odd-numbered
    // rows of a grid, or the whole menu when there is a single ring. The tips of the other ring
    // colours follow the same division.
    menuColorOuterRingButton->setToolTip(
        rich("For a radial menu with two rings, specifies the colour of the outermost ring. For a rectangular "
             "menu, specifies the colour of the odd-numbered rows. For a radial menu with a single ring, "
             "specifies the color of the menu."));
    menuColorOuterRingSelectedCheckBox->setText(tr("Selected:"));
    menuColorOuterRingSelectedButton->setToolTip(
        rich("For a radial menu with two rings, specifies the colour of a selected button in the outermost ring. "
             "For a rectangular menu, specifies the colour of a selected button in the odd-numbered rows. For a "
             "radial menu with a single ring, specifies the colour of any selected button."));
    menuColorInnerRingLabel->setText(tr("Inner colour:"));
    menuColorInnerRingButton->setToolTip(
        rich("For a radial menu with two rings, specifies the colour of the innermost ring. For a rectangular "
             "menu, specifies the colour of the even-numbered rows."));
    menuColorInnerRingSelectedCheckBox->setText(tr("Selected:"));
    menuColorInnerRingSelectedButton->setToolTip(
        rich("For a radial menu with two rings, specifies the colour of a selected button on the innermost ring. "
             "For a rectangular menu, specifies the colour of a selected button in the even-numbered rows."));
    menuColorCenterCheckBox->setText(tr("Center colour:"));
    menuColorCenterButton->setToolTip(rich("Specifies the colour of the center button"));
    menuColorCenterSelectedCheckBox->setText(tr("Selected:"));
    menuColorCenterSelectedButton->setToolTip(rich("Specifies the colour of the center button when it is selected"));
    menuColorDividerColorLabel->setText(tr("Divider colour:"));
    menuColorDividerButton->setToolTip(tr("Selects the colour of the lines between the buttons"));
    menuColorSubmenuCheckBox->setText(tr("Submenu colour:"));
    menuColorSubmenuButton->setToolTip(rich("Specifies the colour of a button that opens another menu"));
    menuColorTextSizeLabel->setText(tr("Text size:"));
    menuColorTextCheckBox->setText(tr("Text colour:"));
    menuColorTextButton->setToolTip(tr("Selects the colour of the buttons' labels"));

    // Invocation page.
    menuInvocationProjectOpenedCheckBox->setText(tr("Open menu when project is opened"));
    menuInvocationProjectOpenedCheckBox->setToolTip(rich("Shows this menu automatically when Quintaro is launched"));
    label_42->setText(tr("Keystroke:"));
    menuInvocationKeystrokeLineEdit->setToolTip(tr("Keystroke to toggle this menu"));
    label_44->setText(tr("Keystroke (Persistent):"));
    menuInvocationPersistentKeystrokeLineEdit->setToolTip(
        tr("Keystroke to toggle this window persistently, meaning it won't disappear after pressing a button or "
           "clicking outside of it"));
    label_41->setText(tr("Hot corner:"));
    // Index 0 means no corner. The others run from left to right, the upper corners before the
    // lower ones: 1 and 2 above, 3 and 4 below.
    setComboItems(menuInvocationHotCornerComboBox,
                  {tr("None"), tr("Upper left corner"), tr("Upper right corner"), tr("Lower left corner"),
                   tr("Lower right corner")});
    menuInvocationHotCornerComboBox->setToolTip(
        rich("Selects a hot corner that will toggle this menu. Hot corners are triggered by moving the cursor into "
             "a specific corner of the screen."));
    label_6->setText(tr("With Application:"));
    menuInvocationApplicationLineEdit->setToolTip(
        rich("Path to the application that will be trigger the menu to show or hide depending on when it's running "
             "or active"));
    menuInvocationApplicationBrowseButton->setToolTip(rich("Click to select an application"));
    menuInvocationApplicationBrowseButton->setText(tr("Browse..."));
    menuInvocationOpenLabel->setText(tr("Open:"));
    menuInvocationOpenAtLaunchCheckBox->setText(tr("At launch"));
    menuInvocationOpenAtLaunchCheckBox->setToolTip(
        rich("When checked, the menu will open when the above application launches"));
    menuInvocationOpenWhenActiveCheckBox->setText(tr("When active"));
    menuInvocationOpenWhenActiveCheckBox->setToolTip(
        rich("When checked, the menu will open when the above application becomes active / frontmost"));
    menuInvocationCloseLabel->setText(tr("Close:"));
    menuInvocationCloseOnExitCheckBox->setText(tr("On exit"));
    menuInvocationCloseOnExitCheckBox->setToolTip(
        rich("When checked, the menu will close when the above application quits"));
    menuInvocationCloseWhenInactiveCheckBox->setText(tr("When inactive"));
    menuInvocationCloseWhenInactiveCheckBox->setToolTip(
        rich("When checked, the menu will close when the above application becomes inactive / resigns frontmost"));

    // Behaviour page.
    menuBehaviorHideOnTouchOutsideCheckBox->setText(tr("Close menu after clicking outside of it"));
    menuBehaviorHideOnTouchOutsideCheckBox->setToolTip(
        rich("If checked, the menu will close after a click is performed outside the bounds of the menu. (This "
             "setting does not apply to menus that are invoked persistently.)"));
    menuBehaviorRemainVisibleAfterClickingButtonRadioButton->setText(tr("Menu remains open after clicking a button"));
    menuBehaviorRemainVisibleAfterClickingButtonRadioButton->setToolTip(
        rich("If checked, the menu will remain open after clicking one of its buttons."));
    menuBehaviorHideAfterClickingButtonRadioButton->setText(tr("Close menu after clicking a button"));
    menuBehaviorHideAfterClickingButtonRadioButton->setToolTip(
        rich("If checked, the menu will close after clicking one of its buttons. (This setting does not apply to "
             "menus that are invoked persistently.)"));
    menuBehaviorHideAfterClickingSubmenuButtonRadioButton->setText(
        tr("Close menu after clicking a button that opens another menu"));
    menuBehaviorHideAfterClickingSubmenuButtonRadioButton->setToolTip(
        rich("If checked, the menu will close after clicking one of its buttons, if the button opens another menu. "
             "(This setting does not apply to menus that are invoked persistently.)"));
    menuBehaviorInvokeWhenMenuVisibleCheckBox->setText(tr("Menu can only open when another menu is open:"));
    // The quotation marks are written as entities, because rich puts the text into the markup as
    // it is.
    menuBehaviorInvokeWhenMenuVisibleCheckBox->setToolTip(
        rich("When checked, the menu window will only be able to be opened when the selected menu in the list "
             "below is visible. (This can be overridden when invoking the menu in a macro that uses the "
             "&quot;Open / Close Menus&quot; action.)"));
    menuBehaviorOtherMenuComboBox->setToolTip(
        rich("Selects the menu that must be visible in order for the current menu to be invocable."));
    menuBehaviorClosesToDesktopIconCheckBox->setText(tr("Show always-on-top desktop icon that opens menu"));
    menuBehaviorClosesToDesktopIconCustomizeButton->setText(tr("Customize..."));

    // Info page.
    menuInfoTextEdit->setPlaceholderText(tr("Enter menu description here"));

    // Button side.
    label_2->setText(tr("Current button:"));
    buttonComboBox->setToolTip(tr("Selects the button to edit"));
    buttonOptionsMenuButton->setToolTip(rich("Options to apply to the selected button"));
    buttonOptionsMenuButton->setText(tr("Edit"));
    buttonAppearanceEnabledCheckBox->setToolTip(
        rich("Enables or disables the selected button. When disabled, the button cannot be pressed and is hidden "
             "in the menu."));
    buttonAppearanceEnabledCheckBox->setText(tr("Enable button"));
    buttonSettingsLabelGroupBox->setTitle(tr("Label"));
    buttonSettingsAppearanceGroupBox->setTitle(tr("Appearance"));
    buttonSettingsMacroGroupBox->setTitle(tr("Macro"));
    buttonSettingsInfoGroupBox->setTitle(tr("Info"));

    buttonAppearanceLabelLabel->setText(tr("Text:"));
    buttonAppearanceLabelLineEdit->setToolTip(rich("The selected button's label"));
    // The placeholder says what an empty field means: the button then shows the name of its left
    // click action.
    buttonAppearanceLabelLineEdit->setPlaceholderText(tr("Use left click action name"));
    buttonAppearanceTextColorCheckBox->setText(tr("Colour:"));
    buttonAppearanceTextColorButton->setToolTip(rich("Selects the colour for the button's text."));
    buttonAppearanceTextSizeCheckBox->setText(tr("Text size:"));
    buttonAppearanceTextSizeCheckBox->setToolTip(
        tr("When checked, the button's label uses the size to the right instead of the menu's text size"));
    buttonAppearanceTextAlignmentLabel->setText(tr("Alignment:"));
    // The slot gets the index, so the order is fixed: 0 left, 1 centre, 2 right, 3 justified.
    setComboItems(buttonAppearanceTextAlignmentComboBox, {tr("Left"), tr("Center"), tr("Right"), tr("Justify")});
    buttonAppearanceLabelNextToIconCheckBox->setToolTip(
        rich("When checked, the button's label is placed next to the icon"));
    buttonAppearanceLabelNextToIconCheckBox->setText(tr("Label next to icon"));

    buttonAppearanceColorCheckBox->setToolTip(
        rich("When checked, overrides the selected button's normal colour using the colour to the right. When "
             "unchecked, uses the colour from the menu settings."));
    buttonAppearanceColorCheckBox->setText(tr("Colour:"));
    buttonAppearanceColorButton->setToolTip(rich("Selects the button's regular colour"));
    buttonAppearanceSelectedColorCheckBox->setToolTip(
        rich("When checked, overrides the selected button's colour for when it is selected using the colour to the "
             "right. When unchecked, uses the selection colour from the menu settings."));
    buttonAppearanceSelectedColorCheckBox->setText(tr("Selected colour:"));
    buttonAppearanceSelectedColorButton->setToolTip(rich("Selects the button's colour for when it is selected."));
    buttonAppearanceIconLabel->setText(tr("Icon:"));
    buttonAppearanceIconButton->setToolTip(rich("Selects an icon for the button"));
    buttonAppearanceSubmenuIndicatorCheckBox->setText(tr("Show submenu indicator"));
    buttonAppearanceBackgroundLabel->setText(tr("Background:"));
    buttonAppearanceBackgroundButton->setToolTip(rich("Selects an icon for the button"));
    buttonAppearanceBackgroundPressedCheckBox->setText(tr("Pressed:"));
    buttonAppearanceBackgroundPressedCheckBox->setToolTip(
        tr("When checked, the button shows the image to the right while it is pressed"));
    buttonAppearanceBackgroundPressedButton->setToolTip(rich("Selects an icon for the button"));
    buttonAppearanceBackgroundSizeLabel->setText(tr("Size:"));
    // The slot gets the index: 0 crops the image to fill the button, 1 shows all of it, 2 distorts
    // it to fill. Reordering the entries would change what a choice means.
    setComboItems(buttonAppearanceBackgroundSizeComboBox,
                  {tr("Zoom and crop to fill"), tr("Shrink to fit"), tr("Stretch to fill")});
    buttonAppearanceBackgroundSizeAdjustmentSpinBox->setPrefix(tr("+"));
    buttonAppearanceBackgroundSizeAdjustmentSpinBox->setSuffix(tr("%"));

    label_3->setText(tr("Click:"));
    // The index picks the click kind whose action the box shows: 0 left, 1 right, 2 double, 3
    // double right.
    setComboItems(buttonActionClickComboBox,
                  {tr("Left click"), tr("Right click"), tr("Double click"), tr("Double right click")});
    buttonActionClickComboBox->setToolTip(rich("Chooses what type of click to configure an action for."));
    label_4->setText(tr("Action:"));
    buttonActionMacroActionMenuButton->setToolTip(
        rich("Select the macro that will be executed when a user clicks the selected button"));
    // A neutral text until an action is shown. The call also overwrites the name of an action that
    // the button shows at the time.
    buttonActionMacroActionMenuButton->setText(tr("Action"));
    buttonActionRepeatsWhilePressedCheckBox->setToolTip(
        rich("When checked, holding the button down will cause the configured macro to continuously execute until "
             "the button is released."));
    buttonActionRepeatsWhilePressedCheckBox->setText(tr("Repeats while button is pressed"));
    buttonActionOpenMenuLabel->setText(tr("Menu:"));
    // This label shows the name of a menu and has no text of its own to translate, so it is
    // emptied.
    buttonActionOpenMenuNameLabel->setText(QString());
    buttonActionMacroActionInfo1Label->setText(tr("Macro path:"));
    buttonActionMacroActionInfo2Label->setText(tr("Description:"));
    buttonActionOpenEditorButton->setToolTip(rich("Opens the Macro Editor window with the selected macro"));
    buttonActionOpenEditorButton->setText(tr("Open In Macro Editor"));
    buttonInfoTextEdit->setPlaceholderText(tr("Enter button description here"));
}
