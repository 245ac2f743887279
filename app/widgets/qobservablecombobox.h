#pragma once

#include <QComboBox>

// A combo box that announces when its popup list opens and closes, also
// when the list closes without hidePopup being called.
class QObservableComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit QObservableComboBox(QWidget *parent = nullptr);

    bool event(QEvent *event) override;
    void showPopup() override;
    void hidePopup() override;

    // Whether any widget below the combo box (its popup) is visible.
    bool menuIsActuallyVisible() const;

signals:
    void menuVisibilityChanged(bool visible);

private:
    bool m_popupShown = false;
};
