#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class NWProject;
class QCheckBox;
class QPlainTextEdit;
class QTimer;
class Ui_QtProjectInfoWindow;

// The window in which the user reads and edits a project's information text
// and whether it shows after opening. One per project, found again through
// the project it shows; closing only hides it.
class QtProjectInfoWindow : public QWidget
{
    Q_OBJECT
public:
    QtProjectInfoWindow(NWProject *project, const QString &title, QWidget *parent = nullptr);
    ~QtProjectInfoWindow() override;

    // The project's window, created when it has none; null for null.
    static QtProjectInfoWindow *infoWindowForProject(NWProject *project);
    static QList<QtProjectInfoWindow *> allEditWindows();
    static bool anyModifiedEditWindows();
    static bool anyModifiedEditWindowsForProject(NWProject *project);
    static void setEditWindowsUnmodifiedForProject(NWProject *project);
    static void closeAllEditWindows();

    virtual bool showAtLoadModified() const { return m_showAtLoadModified; }
    virtual void setShowAtLoadModified(bool modified);

    bool isModified() const;
    void bringToFront();
    // Empty once the project is gone.
    QString saveGeometryName() const;

    NWProject *project() const;
    QPlainTextEdit *textEdit() const;
    QCheckBox *showAtLoadCheckBox() const;

signals:
    void modificationChanged();
    void showAtLoadModifiedChanged();
    void showAtLoadModifiedChangedToValue(bool oldValue, bool newValue);

public slots:
    void onTextChanged();
    void onShowAtLoadCheckBoxClicked(bool checked);
    void onModificationChanged();
    void onResizeFinished();
    void updateTextEditReadOnly();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    std::unique_ptr<Ui_QtProjectInfoWindow> ui;
    QPointer<NWProject> m_project;
    QTimer *m_geometryTimer = nullptr;
    bool m_showAtLoadModified = false;
};
