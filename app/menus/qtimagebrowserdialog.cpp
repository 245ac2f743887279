/*
 * Fills a grid with the images of one folder and hands back the path of the one chosen. A choice
 * is held either as the selected row or in browsedPath, and getSelectedImage() lets browsedPath
 * win. selectionChanged() keeps the two apart: selecting a row drops the browsed path, and a
 * selection that becomes empty is put back. Code that wants the list to stay empty therefore has
 * to set browsedPath or noChoice before it clears the selection. The constructor selects the first
 * row, which setSelectedImage() can replace afterwards.
 */
#include "qtimagebrowserdialog.h"

#include "apppreferences.h"
#include "dialogresponder.h"
#include "nwproject.h"
#include "uiconstants.h"
#include "windowplacement.h"

#include "ui_qtimagebrowserdialog.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

namespace {

// The size is stored under this key, so changing the text loses sizes saved before.
const QString geometryName = QStringLiteral("QtImageBrowserDialog");

} // namespace

QtImageBrowserDialog::QtImageBrowserDialog(const QString &resourceFolder, const QString &blankText,
                                           const QString &title, const QSize &cellSize, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_QtImageBrowserDialog>())
    , folder(resourceFolder)
    , blank(blankText)
{
    // The images of the menus' own resources may be listed.
    Q_INIT_RESOURCE(menus);
    ui->setupUi(this);
    // The form's size stands until the dialog has been closed once.
    const QByteArray geometry = getSavedWindowGeometry(geometryName);
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    keepWithinScreen(this);
    setWindowTitle(title);
    // Selecting the first row in here already runs selectionChanged() while ok is still null,
    // which is why that slot tests the pointer.
    createImageListWidget(cellSize);
    ok = createButtonBox()->button(QDialogButtonBox::Ok);
    connect(this, &QDialog::finished, this, &QtImageBrowserDialog::saveWindowGeometry);
}

QtImageBrowserDialog::~QtImageBrowserDialog() = default;

QListWidget *QtImageBrowserDialog::listWidget() const
{
    return ui->listWidget;
}

void QtImageBrowserDialog::createImageListWidget(const QSize &cellSize)
{
    ui->listWidget->setGridSize(cellSize);
    // Leaves 24 pixels of margin and one text line for the caption: a 120 by 120 cell with a line
    // spacing of 16 gives icons of 96 by 80.
    const QSize iconSize(cellSize.width() - 24, cellSize.height() - 24 - fontMetrics().lineSpacing());
    ui->listWidget->setIconSize(iconSize);
    QPalette palette = ui->listWidget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, UIConstants::defaultMenuColor);
        palette.setColor(group, QPalette::Text, QColor(240, 240, 240, 255));
    }
    ui->listWidget->setPalette(palette);
    if (!blank.isEmpty()) {
        // The empty user data makes getSelectedImage() return an empty path for this entry.
        blankItem = new QListWidgetItem(createBlankImage(iconSize), blank, ui->listWidget);
        QFont italic = blankItem->font();
        italic.setItalic(true);
        blankItem->setFont(italic);
        blankItem->setData(Qt::UserRole, QString());
    }
    // The map is sorted by its key, so images are added in order of path and not of caption.
    const QMap<QString, QString> &entries = getImageList();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        auto *item = new QListWidgetItem(QIcon(it.key()), it.value(), ui->listWidget);
        item->setData(Qt::UserRole, it.key());
    }
    connect(ui->listWidget, &QListWidget::itemSelectionChanged, this, &QtImageBrowserDialog::selectionChanged);
    lastSelected = ui->listWidget->item(0);
    if (lastSelected)
        lastSelected->setSelected(true);
}

QDialogButtonBox *QtImageBrowserDialog::createButtonBox()
{
    QDialogButtonBox *box = ui->buttonBox;
    QPushButton *browse = box->addButton(tr("Browse..."), QDialogButtonBox::ActionRole);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &QtImageBrowserDialog::browseForImage);
    return box;
}

QIcon QtImageBrowserDialog::createBlankImage(const QSize &size)
{
    // A small cell can make the icon size zero or negative, for which no pixmap could be filled;
    // each side is raised to at least 1.
    QPixmap pixmap(size.expandedTo(QSize(1, 1)));
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}

const QMap<QString, QString> &QtImageBrowserDialog::getImageList()
{
    // The folder is read once and kept, though an empty result is read again on the next call.
    if (images.isEmpty()) {
        const QDir dir(folder);
        for (const QFileInfo &entry : dir.entryInfoList(QDir::Files, QDir::Name)) {
            if (!entry.fileName().contains(QLatin1String("@2x")))
                images.insert(dir.filePath(entry.fileName()), imageNameFromFileName(entry.fileName()));
        }
    }
    return images;
}

// Turns "my_icon&template.png" into "My icon". Other extensions stay, so "photo.jpg" becomes
// "Photo.jpg".
QString QtImageBrowserDialog::imageNameFromFileName(QString name)
{
    name.remove(QStringLiteral("&template"));
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    name.remove(QStringLiteral(".png"));
    if (!name.isEmpty())
        name[0] = name.at(0).toUpper();
    return name;
}

void QtImageBrowserDialog::setSelectedImage(const QString &path, bool embedded)
{
    if (path.isEmpty() && embedded) {
        browsedPath.clear();
        // Must be set before the clear, since selectionChanged() runs during it and would
        // otherwise select the last row again.
        noChoice = true;
        ui->listWidget->clearSelection();
        return;
    }
    // Resource paths start with a colon; a path without one is taken as a browsed file and has no
    // row.
    if (!path.isEmpty() && !path.startsWith(QLatin1Char(':'))) {
        browsedPath = path;
        ui->listWidget->clearSelection();
        return;
    }
    browsedPath.clear();
    // Rows are matched by caption, not by path, so of two images with equal captions the first
    // found is selected.
    const QList<QListWidgetItem *> found =
        ui->listWidget->findItems(imageNameFromFileName(QFileInfo(path).fileName()), Qt::MatchExactly);
    if (!path.isEmpty() && !found.isEmpty()) {
        ui->listWidget->setCurrentItem(found.first(), QItemSelectionModel::ClearAndSelect);
    } else if (blankItem) {
        ui->listWidget->setCurrentItem(blankItem, QItemSelectionModel::ClearAndSelect);
    } else {
        noChoice = true;
        ui->listWidget->clearSelection();
    }
}

QString QtImageBrowserDialog::getSelectedImage() const
{
    if (!browsedPath.isEmpty())
        return browsedPath;
    const QList<QListWidgetItem *> selected = ui->listWidget->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->data(Qt::UserRole).toString();
}

void QtImageBrowserDialog::saveWindowGeometry()
{
    setSavedWindowGeometry(geometryName, saveGeometry());
}

void QtImageBrowserDialog::selectionChanged()
{
    const QList<QListWidgetItem *> selected = ui->listWidget->selectedItems();
    if (!selected.isEmpty()) {
        if (ok)
            ok->setEnabled(true);
        browsedPath.clear();
        lastSelected = selected.first();
        noChoice = false;
        return;
    }
    if (noChoice) {
        if (ok)
            ok->setEnabled(false);
        return;
    }
    // Undoes a deselection by the user. This emits the signal again, and the nested call takes the
    // first branch.
    if (browsedPath.isEmpty() && lastSelected)
        lastSelected->setSelected(true);
}

void QtImageBrowserDialog::browseForImage()
{
    const QString root = project ? project->projectDirectory() : QDir::homePath();
    DialogRequest request;
    request.kind = DialogRequest::OpenFile;
    request.title = tr("Select an image");
    request.directory = browsedPath.isEmpty() ? root : browsedPath;
    request.fileFilter = tr("Images (*.png *.jpg *.gif *.bmp *.xpm)");
    request.parent = this;
    // A cancelled file dialog gives an empty text and leaves the earlier choice as it was.
    const QString chosen = askDialog(request).text;
    if (chosen.isEmpty())
        return;
    const QString absolute = QFileInfo(chosen).absoluteFilePath();
    // Set before the selection is cleared, so that selectionChanged() does not bring the last row
    // back.
    browsedPath = project ? project->fileProjectPath(absolute) : absolute;
    ui->listWidget->clearSelection();
    accept();
}
