/*
 * Shows a project's information text and its show-at-load choice for editing, and writes each
 * change straight into the project. What is unsaved is tracked apart from that, by the text
 * document's modified flag and m_showAtLoadModified, which a save of the project clears. The
 * static methods keep no list of windows: they search the application's top-level widgets and
 * compare each window's project. The project is held weakly, so methods that use it check first
 * whether it still exists. Size and position are stored under a name made from the project's UUID,
 * once resizing or moving has paused.
 */
#include "qtprojectinfowindow.h"

#include "applicationmanager.h"
#include "apppreferences.h"
#include "nwproject.h"
#include "platform.h"
#include "qtbugworkarounds.h"
#include "windowplacement.h"

#include "ui_qtprojectinfowindow.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTimer>

QtProjectInfoWindow::QtProjectInfoWindow(NWProject *project, const QString &title, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui_QtProjectInfoWindow>())
    , m_project(project)
{
    platformSpecificConfigInfoWindowSetup(this);
    ui->setupUi(this);
    QFont font = QtBugWorkarounds::fixedWidthSystemFont();
    // A font sized in pixels reports -1 points and so gets 11 points too.
    if (font.pointSize() <= 10)
        font.setPointSize(11);
    ui->textEdit->setFont(font);
    setWindowTitle(title);

    // Filled in before the signals are connected, so that loading neither writes back to the
    // project nor counts as an edit.
    if (project) {
        ui->textEdit->setPlainText(project->info());
        ui->showAtLoadCheckBox->setChecked(project->showInfoAtLoad());
    }
    connect(ui->textEdit, &QPlainTextEdit::textChanged, this, &QtProjectInfoWindow::onTextChanged);
    connect(ui->textEdit, &QPlainTextEdit::modificationChanged, this, &QtProjectInfoWindow::onModificationChanged);
    connect(this, &QtProjectInfoWindow::showAtLoadModifiedChanged, this, &QtProjectInfoWindow::onModificationChanged);
    // clicked comes from the user's action only; a setChecked call in code does not mark the
    // choice as modified.
    connect(ui->showAtLoadCheckBox, &QCheckBox::clicked, this, &QtProjectInfoWindow::onShowAtLoadCheckBoxClicked);
    if (project) {
        connect(project, &QObject::destroyed, this, &QWidget::close);
        connect(project, &NWProject::projectSaved, this,
                [this] { setEditWindowsUnmodifiedForProject(m_project.data()); });
    }

    const QByteArray geometry = getSavedWindowGeometry(saveGeometryName());
    if (!geometry.isEmpty()) {
        restoreGeometry(geometry);
    } else {
        // With no stored geometry the window is sized to its wrapped text, within 320x240 and
        // 1024x768. Text measuring 600x400 gives 600x432; text measuring 100x40 gives 320x240.
        const QRect measured = QFontMetrics(font).boundingRect(QRect(0, 0, 1024, 768),
                                                               Qt::AlignLeft | Qt::TextWordWrap,
                                                               ui->textEdit->toPlainText());
        resize(qBound(320, measured.width(), 1024), qBound(240, measured.height() + 32, 768));
    }
    // Restored geometry may belong to a screen that is no longer there, so this follows both
    // branches.
    keepWithinScreen(this);
    // Until here the pointer is null, which resizeEvent and moveEvent test, as they can run before
    // the timer exists.
    m_geometryTimer = new QTimer(this);
    m_geometryTimer->setSingleShot(true);
    connect(m_geometryTimer, &QTimer::timeout, this, &QtProjectInfoWindow::onResizeFinished);
    updateTextEditReadOnly();
}

QtProjectInfoWindow::~QtProjectInfoWindow() = default;

QPlainTextEdit *QtProjectInfoWindow::textEdit() const
{
    return ui->textEdit;
}

QCheckBox *QtProjectInfoWindow::showAtLoadCheckBox() const
{
    return ui->showAtLoadCheckBox;
}

NWProject *QtProjectInfoWindow::project() const
{
    return m_project.data();
}

QtProjectInfoWindow *QtProjectInfoWindow::infoWindowForProject(NWProject *project)
{
    if (!project)
        return nullptr;
    for (QtProjectInfoWindow *window : allEditWindows()) {
        if (window->m_project && window->m_project == project)
            return window;
    }
    // Without a parent the window is top-level, which is what lets allEditWindows find it on the
    // next call.
    return new QtProjectInfoWindow(project, tr("\"%1\" Project Information").arg(project->name()), nullptr);
}

QList<QtProjectInfoWindow *> QtProjectInfoWindow::allEditWindows()
{
    QList<QtProjectInfoWindow *> windows;
    // Hidden windows are listed as well, so a closed window with unsaved changes still counts as
    // modified.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<QtProjectInfoWindow *>(widget))
            windows.append(window);
    }
    return windows;
}

bool QtProjectInfoWindow::anyModifiedEditWindows()
{
    for (const QtProjectInfoWindow *window : allEditWindows()) {
        if (window->isModified())
            return true;
    }
    return false;
}

bool QtProjectInfoWindow::anyModifiedEditWindowsForProject(NWProject *project)
{
    for (const QtProjectInfoWindow *window : allEditWindows()) {
        // A window whose project is gone holds null and is skipped, so a null argument matches
        // nothing.
        if (window->m_project && window->m_project == project && window->isModified())
            return true;
    }
    return false;
}

void QtProjectInfoWindow::setEditWindowsUnmodifiedForProject(NWProject *project)
{
    for (QtProjectInfoWindow *window : allEditWindows()) {
        if (!window->m_project || window->m_project != project)
            continue;
        window->ui->textEdit->document()->setModified(false);
        window->m_showAtLoadModified = false;
    }
}

void QtProjectInfoWindow::closeAllEditWindows()
{
    for (QtProjectInfoWindow *window : allEditWindows()) {
        window->close();
        // Deletion waits for the event loop; until then the window still turns up in
        // allEditWindows.
        window->deleteLater();
    }
}

void QtProjectInfoWindow::setShowAtLoadModified(bool modified)
{
    const bool old = m_showAtLoadModified;
    m_showAtLoadModified = modified;
    // Both signals go out even when the value stays the same; this one also runs
    // onModificationChanged.
    emit showAtLoadModifiedChanged();
    emit showAtLoadModifiedChangedToValue(old, modified);
}

bool QtProjectInfoWindow::isModified() const
{
    return ui->textEdit->document()->isModified() || m_showAtLoadModified;
}

void QtProjectInfoWindow::bringToFront()
{
    show();
    raise();
    activateWindow();
    ui->textEdit->setFocus();
}

QString QtProjectInfoWindow::saveGeometryName() const
{
    if (!m_project)
        return QString();
    return QStringLiteral("%1_%2").arg(QLatin1String(metaObject()->className()), m_project->projectUuid());
}

void QtProjectInfoWindow::onTextChanged()
{
    if (m_project)
        m_project->setInfo(ui->textEdit->toPlainText());
}

void QtProjectInfoWindow::onShowAtLoadCheckBoxClicked(bool checked)
{
    if (m_project)
        m_project->setShowInfoAtLoad(checked);
    // Clicking the box back to its first state leaves the choice marked as modified until a save.
    setShowAtLoadModified(true);
}

void QtProjectInfoWindow::onModificationChanged()
{
    ApplicationManager::get()->signalUnsavedChangesStateChanged();
    emit modificationChanged();
}

void QtProjectInfoWindow::onResizeFinished()
{
    // A project closed within the delay leaves no name to store under.
    const QString name = saveGeometryName();
    if (!name.isEmpty())
        setSavedWindowGeometry(name, saveGeometry());
}

void QtProjectInfoWindow::updateTextEditReadOnly()
{
    ui->textEdit->setReadOnly(!m_project || m_project->isReadOnly());
}

void QtProjectInfoWindow::resizeEvent(QResizeEvent *event)
{
    // Every event restarts the 200 ms, so a drag with events at 0, 50 and 100 ms stores the
    // geometry once, at about 300 ms.
    if (m_geometryTimer)
        m_geometryTimer->start(200);
    QWidget::resizeEvent(event);
}

void QtProjectInfoWindow::moveEvent(QMoveEvent *event)
{
    if (m_geometryTimer)
        m_geometryTimer->start(200);
    QWidget::moveEvent(event);
}
