#pragma once

#include <QDialog>
#include <QMap>
#include <QSharedPointer>

#include <memory>

class NWProject;
class QDialogButtonBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class Ui_QtImageBrowserDialog;

// Picks an image: the images of one resource folder as a grid of captioned
// thumbnails, optionally after a blank entry for no image, or any image file
// through Browse. The result is a resource path, a path relative to the
// folder of the project set (absolute outside it or without one) or empty for
// the blank entry.
class QtImageBrowserDialog : public QDialog
{
    Q_OBJECT
public:
    QtImageBrowserDialog(const QString &resourceFolder, const QString &blankText, const QString &title,
                         const QSize &cellSize, QWidget *parent = nullptr);
    ~QtImageBrowserDialog() override;

    // The project whose folder a browsed path is made relative to.
    void setProject(const QSharedPointer<NWProject> &owner) { project = owner; }
    void setSelectedImage(const QString &path, bool embedded);
    QString getSelectedImage() const;

    QListWidget *listWidget() const;
    QPushButton *okButton() const { return ok; }
    static QString imageNameFromFileName(QString name);

public slots:
    void saveWindowGeometry();
    void selectionChanged();
    void browseForImage();

private:
    void createImageListWidget(const QSize &cellSize);
    QDialogButtonBox *createButtonBox();
    static QIcon createBlankImage(const QSize &size);
    const QMap<QString, QString> &getImageList();

    std::unique_ptr<Ui_QtImageBrowserDialog> ui;
    QString folder;
    QSharedPointer<NWProject> project;
    QString blank;
    QMap<QString, QString> images;
    QPushButton *ok = nullptr;
    QListWidgetItem *blankItem = nullptr;
    QListWidgetItem *lastSelected = nullptr;
    QString browsedPath;
    bool noChoice = false;
};
