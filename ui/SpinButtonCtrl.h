#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A pair of arrows that step a whole number between two limits and write it into the field they
// stand beside (their buddy), as plain digits. The field itself is read-only: the number changes
// only through the arrows and the arrow keys.
class CSpinButtonCtrl : public QWidget
{
    Q_OBJECT

public:
    CSpinButtonCtrl(QLineEdit* buddy, QWidget* parent);

    void SetRange(int lower, int upper);
    // Keeps the position within the range.
    void SetPos(int position);
    int GetPos() const { return m_position; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Step(int delta);
    void PlaceBesideBuddy();

    QLineEdit* m_buddy;
    QToolButton* m_up;
    QToolButton* m_down;
    int m_lower = 0;
    int m_upper = 100;
    int m_position = 0;
    bool m_placing = false;
};
