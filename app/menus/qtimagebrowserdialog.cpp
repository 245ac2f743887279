#include "qtimagebrowserdialog.h"

#include "apppreferences.h"
#include "dialogresponder.h"
#include "nwproject.h"
#include "uiconstants.h"
#include "windowplacement.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString geometryName = QStringLiteral("QtImageBrowserDialog");

} // namespace

QtImageBrowserDialog::QtImageBrowserDialog(const QString &resourceFolder, const QString &blankText,
                                           const QString &title, const QSize &cellSize, QWidget *parent)
    : QDialog(parent)
    , folder(resourceFolder)
    , blank(blankText)
{
    // The images of the menus' own resources may be listed.
    Q_INIT_RESOURCE(menus);
    const QByteArray geometry = getSavedWindowGeometry(geometryName);
    if (geometry.isEmpty())
        resize(539, 400);
    else
        restoreGeometry(geometry);
    keepWithinScreen(this);
    setWindowTitle(title);
    createImageListWidget(cellSize);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(list);
    QDialogButtonBox *buttons = createButtonBox();
    layout->addWidget(buttons);
    ok = buttons->button(QDialogButtonBox::Ok);
    connect(this, &QDialog::finished, this, &QtImageBrowserDialog::saveWindowGeometry);
}

void QtImageBrowserDialog::createImageListWidget(const QSize &cellSize)
{
    list = new QListWidget(this);
    list->setViewMode(QListView::IconMode);
    list->setSortingEnabled(true);
    list->setWordWrap(true);
    list->setWrapping(true);
    list->setUniformItemSizes(false);
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setGridSize(cellSize);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    const QSize iconSize(cellSize.width() - 24, cellSize.height() - 24 - fontMetrics().lineSpacing());
    list->setIconSize(iconSize);
    QPalette palette = list->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, UIConstants::defaultMenuColor);
        palette.setColor(group, QPalette::Text, QColor(240, 240, 240, 255));
    }
    list->setPalette(palette);
    list->setAutoFillBackground(true);
    if (!blank.isEmpty()) {
        blankItem = new QListWidgetItem(createBlankImage(iconSize), blank, list);
        QFont italic = blankItem->font();
        italic.setItalic(true);
        blankItem->setFont(italic);
        blankItem->setData(Qt::UserRole, QString());
    }
    const QMap<QString, QString> &entries = getImageList();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        auto *item = new QListWidgetItem(QIcon(it.key()), it.value(), list);
        item->setData(Qt::UserRole, it.key());
    }
    connect(list, &QListWidget::itemSelectionChanged, this, &QtImageBrowserDialog::selectionChanged);
    lastSelected = list->item(0);
    if (lastSelected)
        lastSelected->setSelected(true);
}

QDialogButtonBox *QtImageBrowserDialog::createButtonBox()
{
    auto *box = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, this);
    QPushButton *browse = box->addButton(tr("Browse..."), QDialogButtonBox::ActionRole);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &QtImageBrowserDialog::browseForImage);
    return box;
}

QIcon QtImageBrowserDialog::createBlankImage(const QSize &size)
{
    QPixmap pixmap(size.expandedTo(QSize(1, 1)));
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}

const QMap<QString, QString> &QtImageBrowserDialog::getImageList()
{
    if (images.isEmpty()) {
        const QDir dir(folder);
        for (const QFileInfo &entry : dir.entryInfoList(QDir::Files, QDir::Name)) {
            if (!entry.fileName().contains(QLatin1String("@2x")))
                images.insert(dir.filePath(entry.fileName()), imageNameFromFileName(entry.fileName()));
        }
    }
    return images;
}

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
        noChoice = true;
        list->clearSelection();
        return;
    }
    if (!path.isEmpty() && !path.startsWith(QLatin1Char(':'))) {
        browsedPath = path;
        list->clearSelection();
        return;
    }
    browsedPath.clear();
    const QList<QListWidgetItem *> found =
        list->findItems(imageNameFromFileName(QFileInfo(path).fileName()), Qt::MatchExactly);
    if (!path.isEmpty() && !found.isEmpty()) {
        list->setCurrentItem(found.first(), QItemSelectionModel::ClearAndSelect);
    } else if (blankItem) {
        list->setCurrentItem(blankItem, QItemSelectionModel::ClearAndSelect);
    } else {
        noChoice = true;
        list->clearSelection();
    }
}

QString QtImageBrowserDialog::getSelectedImage() const
{
    if (!browsedPath.isEmpty())
        return browsedPath;
    const QList<QListWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->data(Qt::UserRole).toString();
}

void QtImageBrowserDialog::saveWindowGeometry()
{
    setSavedWindowGeometry(geometryName, saveGeometry());
}

void QtImageBrowserDialog::selectionChanged()
{
    const QList<QListWidgetItem *> selected = list->selectedItems();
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
    const QString chosen = askDialog(request).text;
    if (chosen.isEmpty())
        return;
    const QString absolute = QFileInfo(chosen).absoluteFilePath();
    browsedPath = project ? project->fileProjectPath(absolute) : absolute;
    list->clearSelection();
    accept();
}
